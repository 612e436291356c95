// The question about an open transaction, answered with the user's own keys: it comes
// before anything else is asked, staying is its default, and the file shows the answer.
#include <wx/button.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

class TransactionEvents : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = OpenFixtureCopy("text-values.db");
        ASSERT_NE("", m_path);
        m_before = ReadFile(m_path);
        WaitUntil([this] { return m_frame->IsActive(); });
        // A change made inside a transaction begun from the editor.
        ClickAt(g_sqlEditor, wxPoint(20, 10));
        TypeText("BEGIN; UPDATE vals SET label = 'in transaction' WHERE rowid = 1");
        ClickAt(g_executeButton, Middle(g_executeButton));
        ASSERT_EQ("Tabulon : text-values.db (transaction open)", m_frame->GetTitle());
    }

    std::optional<std::string> Label() const { return StoredRows(m_path, "vals")[0][2]; }

    std::string m_path;
    std::string m_before;
};

} // namespace

TEST_F(TransactionEvents, ExitAsksAndEnterStaysWithTheTransaction)
{
    const wxWindowID id = m_frame->GetId();
    {
        DialogKeys stay{{WXK_RETURN}};
        PressKey('X', wxMOD_ALT);
        ASSERT_EQ(1, stay.Shown());
        EXPECT_EQ("Transaction open", stay.m_titles[0]);
    }
    ASSERT_NE(nullptr, wxWindow::FindWindowById(id));
    EXPECT_EQ("Tabulon : text-values.db (transaction open)", m_frame->GetTitle());
    EXPECT_TRUE(m_before == ReadFile(m_path));

    DialogKeys rollBack{{{'R', wxMOD_ALT}}};
    PressKey('X', wxMOD_ALT);
    ASSERT_TRUE(WaitUntil([&] { return !wxWindow::FindWindowById(id); }));
    m_frame = nullptr;
    EXPECT_TRUE(m_before == ReadFile(m_path));
    EXPECT_EQ("NULL", Label().value_or("(null)"));  // the text it held before
}

TEST_F(TransactionEvents, OpenAsksBeforeTheFileIsChosenAndCommitWrites)
{
    // Commit, then the file dialog is let go: the database stays, its change written.
    DialogKeys answers{{{'C', wxMOD_ALT}}, {WXK_ESCAPE}};
    PressKey('O', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return answers.Shown() == 2; }));
    EXPECT_EQ("Transaction open", answers.m_titles[0]);
    EXPECT_EQ("Open database", answers.m_titles[1]);
    Pause(200);
    EXPECT_EQ("Tabulon : text-values.db", m_frame->GetTitle());
    EXPECT_EQ("in transaction", Label().value_or("NULL"));
}
