// Opening a damaged version-2 file in the window: Open offers a rescue, which shows
// what can still be read and says on the Messages page what is lost.
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/v2/pages/format.h"
#include "gui/support/gui_test.h"
#include "grid/data_grid.h"
#include "schema/tables_list.h"

namespace {

// Answers the question whether to open for rescue, keeping what it asked.
class RescueAnswer : public wxModalDialogHook {
public:
    explicit RescueAnswer(int answer) : m_answer(answer) { Register(); }
    ~RescueAnswer() override { Unregister(); }

    wxString m_message;
    int m_asked = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            m_message = box->GetMessage();
            ++m_asked;
        }
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    int m_answer;
};

class Rescue : public FrameTest {
protected:
    // types.db with the links of page 3 broken after its third cell.
    std::string MakeDamaged()
    {
        std::string bytes = ReadFile(FixturePath("types.db"));
        uint8_t* page = reinterpret_cast<uint8_t*>(&bytes[2 * v2::kPageSize]);
        uint16_t cell = v2::Get16(page + 4, v2::ByteOrder::Little);
        for (int i = 0; i < 2; ++i)
            cell = v2::Get16(page + cell + 6, v2::ByteOrder::Little);
        v2::Put16(page + cell + 6, 1018, v2::ByteOrder::Little);
        const std::string path = m_dir.File("damaged.db");
        WriteFile(path, bytes);
        return path;
    }
};

} // namespace

TEST_F(Rescue, OpenOffersARescueThatKeepsWhatCanBeRead)
{
    const std::string path = MakeDamaged();
    const std::string bytes = ReadFile(path);
    {
        RescueAnswer answer(wxID_YES);
        ASSERT_TRUE(m_frame->OpenDatabase(path));
        EXPECT_EQ(1, answer.m_asked);
        EXPECT_TRUE(answer.m_message.StartsWith("damaged.db cannot be opened: database disk image is malformed"))
            << answer.m_message;
    }
    EXPECT_TRUE(g_connection->IsRescued());
    EXPECT_EQ("Tabulon : damaged.db (rescue, read-only)", m_frame->GetTitle());
    EXPECT_TRUE(g_messagesText->GetValue().StartsWith("Opened for rescue, read-only")) << g_messagesText->GetValue();
    EXPECT_NE(wxNOT_FOUND, g_messagesText->GetValue().Find("table typed: at least 1 row lost; pages not read whole: 3"));
    SelectTable("typed");
    EXPECT_EQ(4, g_dataGrid->GetNumberRows());  // the heading and the three rows before the break
    // Its cells take no edit, and the report of what is lost stays.
    const wxString report = g_messagesText->GetValue();
    m_frame->Raise();
    ClickCell(g_dataGrid, 1, 1);
    PressKey(WXK_F2);
    EXPECT_FALSE(g_dataGrid->IsCellEditControlShown());
    EXPECT_EQ(report, g_messagesText->GetValue());
    EXPECT_EQ(bytes, ReadFile(path));
}

TEST_F(Rescue, DecliningKeepsTheOpenDatabase)
{
    const std::string path = MakeDamaged();
    RescueAnswer answer(wxID_NO);
    EXPECT_FALSE(m_frame->OpenDatabase(path));
    EXPECT_EQ(1, answer.m_asked);
    EXPECT_EQ(nullptr, g_connection);
    EXPECT_TRUE(g_messagesText->GetValue().StartsWith("Error: database disk image is malformed"))
        << g_messagesText->GetValue();
}
