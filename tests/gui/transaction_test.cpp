// The title tells of an open transaction and of a read-only file; leaving a
// version-2 database with a transaction open asks whether to commit it, roll it
// back or stay, and the file shows the answer.
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "v2_test_image.h"

namespace {

class Transaction : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = CopyFixture("text-values.db");
        m_before = ReadFile(m_path);
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        g_maxRowsText->SetValue("100");
        SelectTable("vals");
    }

    // Changes made inside a transaction begun from the editor: one by Execute, one in the grid.
    void ChangeInsideATransaction()
    {
        RunSql("BEGIN; UPDATE vals SET label = 'in transaction' WHERE rowid = 1");
        ASSERT_EQ("Tabulon : text-values.db (transaction open)", m_frame->GetTitle());
        SelectTable("vals");
        EditCell(2, 2, "edited too");
        ASSERT_EQ("Row has been updated.", g_messagesText->GetValue());
        ASSERT_EQ(m_before, ReadFile(m_path)) << "nothing is in the file before the commit";
    }

    // Exit as File > Exit does; true when the window is gone.
    bool Exit()
    {
        const wxWindowID id = m_frame->GetId();
        Command(m_frame, ID_EXIT);
        if (wxWindow::FindWindowById(id))
            return false;
        m_frame = nullptr;
        return true;
    }

    std::optional<std::string> Label(int rowid) const
    {
        return ReadFileRows(m_path, wxString::Format("SELECT label FROM vals WHERE rowid = %d", rowid))[0][0];
    }

    std::string m_path;
    std::string m_before;
};

} // namespace

TEST_F(Transaction, ExitAsksAndRollBackLeavesTheFileUnchanged)
{
    ChangeInsideATransaction();
    DialogAnswers rollBack(wxID_NO);
    ASSERT_TRUE(Exit());
    EXPECT_EQ(1, rollBack.m_asked);
    EXPECT_EQ((std::vector<wxString>{"_Commit", "_Roll back", "C_ancel"}), rollBack.m_buttons);  // with GTK mnemonics
    EXPECT_EQ(m_before, ReadFile(m_path));
    EXPECT_EQ("NULL", Label(1));
}

TEST_F(Transaction, CommitWritesEveryChangeOfTheTransaction)
{
    ChangeInsideATransaction();
    DialogAnswers commit(wxID_YES);
    ASSERT_TRUE(Exit());
    EXPECT_EQ("in transaction", Label(1));
    EXPECT_EQ("edited too", Label(2));
}

TEST_F(Transaction, CancelKeepsTheWindowAndTheTransaction)
{
    ChangeInsideATransaction();
    {
        DialogAnswers cancel(wxID_CANCEL);
        ASSERT_FALSE(Exit());
        EXPECT_EQ(1, cancel.m_asked);
    }
    EXPECT_TRUE(g_connection->InTransaction());
    // New DB and Open DB ask the same before letting the database go.
    {
        DialogAnswers cancel(wxID_CANCEL);
        EXPECT_FALSE(m_frame->SettleTransaction(true));
        EXPECT_TRUE(g_connection->InTransaction());
    }
    RunSql("ROLLBACK");
    EXPECT_EQ("Tabulon : text-values.db", m_frame->GetTitle());
    DialogAnswers none(wxID_YES);
    ASSERT_TRUE(Exit());
    EXPECT_EQ(0, none.m_asked);
    EXPECT_EQ(m_before, ReadFile(m_path));
}

// Opening reports on the file opened alone: nothing of the one before, and why it is
// read-only when it is.
TEST_F(Transaction, AReadOnlyFileSaysSoInTheTitle)
{
    g_messagesText->SetValue("earlier report");
    ASSERT_TRUE(m_frame->OpenDatabase(m_path));
    EXPECT_EQ("", g_messagesText->GetValue());

    // SQLite 3 holds no table of that many columns: the file can only be read.
    const std::string odd = m_dir.File("odd.db");
    WriteFile(odd, MakeTestImage({WideTestTable()}));
    ASSERT_TRUE(m_frame->OpenDatabase(odd));
    EXPECT_EQ("Tabulon : odd.db (read-only)", m_frame->GetTitle());
    const wxString messages = g_messagesText->GetValue();
    EXPECT_TRUE(messages.StartsWith("table wide: ")) << messages;
    EXPECT_NE(wxNOT_FOUND, messages.Find("read-only")) << messages;
}
