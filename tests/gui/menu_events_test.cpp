// The menu bar's commands reached with the user's own keys: each runs the command it
// names, and only while it can act.
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/command_run.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"

namespace {

class MenuEvents : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_frame->Raise();
        WaitUntil([this] { return m_frame->IsActive(); });
    }

    // The File menu by its mnemonic, then one of its items by its own.
    static void ChooseFromFileMenu(char mnemonic)
    {
        PressKey('F', wxMOD_ALT);
        Pause(200);
        PressKey(mnemonic);
    }
};

} // namespace

TEST_F(MenuEvents, FileExportWritesTheRowsShownAndLeavesTheEncodingAlone)
{
    const std::string path = OpenFixtureCopy("text-values.db");
    ASSERT_NE("", path);
    ClickAt(g_tablesList, TablesListEntry("vals"));
    ASSERT_EQ("vals", g_tableName);

    const std::string exported = m_dir.File("vals-export.csv");
    DialogKeys answer{{{'A', wxMOD_CONTROL}, wxString::FromUTF8(exported.c_str()), WXK_RETURN}};
    ChooseFromFileMenu('p');
    ASSERT_TRUE(WaitUntil([&] { return answer.Shown() == 1 && wxFileExists(exported); }))
        << answer.Shown() << " dialogs; " << g_messagesText->GetValue();
    EXPECT_EQ("Export", answer.m_titles[0]);
    EXPECT_EQ("id,label,v,vt\r\n1,NULL,,\r\n", ReadFile(exported).substr(0, 25));
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ID_ENCODING_FIRST));
    EXPECT_EQ(dbEncoding().Name(), g_encoding.Name());
    EXPECT_EQ("Tabulon : text-values.db", m_frame->GetTitle());
}

TEST_F(MenuEvents, FileExportWritesTheFormatTheNameTyped)
{
    ASSERT_NE("", OpenFixtureCopy("views.db"));
    ClickAt(g_tablesList, TablesListEntry("dept"));
    // The file type shown is the first one, CSV; the name typed says JSON.
    const std::string exported = m_dir.File("dept.json");
    DialogKeys answer{{{'A', wxMOD_CONTROL}, wxString::FromUTF8(exported.c_str()), WXK_RETURN}};
    ChooseFromFileMenu('p');
    ASSERT_TRUE(WaitUntil([&] { return answer.Shown() == 1 && !IsCommandRunning(); }));
    Pause(300);
    EXPECT_FALSE(wxFileExists(m_dir.File("dept.csv")));
    EXPECT_EQ("[\n{\"id\": \"1\", \"name\": \"Sales\"},", ReadFile(exported).substr(0, 31));
    EXPECT_EQ("Exported 4 rows to " + wxString::FromUTF8(exported.c_str()) + ".", g_messagesText->GetValue());
}

TEST_F(MenuEvents, FileExportWaitsForADatabase)
{
    DialogKeys answer;
    ChooseFromFileMenu('p');
    Pause(500);
    PressKey(WXK_ESCAPE);
    EXPECT_EQ(0, answer.Shown());
    EXPECT_FALSE(m_frame->GetMenuBar()->IsEnabled(ID_EXPORT));
    EXPECT_EQ("", g_messagesText->GetValue());
}
