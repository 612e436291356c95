// The File menu's commands on the open database's file in the real window: Check
// Integrity, Convert to Version 3 and Dump SQL.
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "gui/support/gui_test.h"

namespace {

class FileTools : public FrameTest {
protected:
    std::string OpenCopy(const std::string& fixture, const std::string& bytes = "")
    {
        const std::string path = m_dir.File(fixture + ".db");
        WriteFile(path, bytes.empty() ? ReadFile(FixturePath(fixture + ".db")) : bytes);
        EXPECT_TRUE(m_frame->OpenDatabase(path));
        Flush();
        return path;
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->GetEventHandler()->ProcessEvent(event);
        Flush();
    }
};

} // namespace

TEST_F(FileTools, CommandsNeedAnOpenDatabase)
{
    EXPECT_FALSE(g_fileMenu->IsEnabled(ID_CHECK_INTEGRITY));
    Command(ID_CHECK_INTEGRITY);
    EXPECT_EQ("", g_messagesText->GetValue());
    OpenCopy("types");
    EXPECT_TRUE(g_fileMenu->IsEnabled(ID_CHECK_INTEGRITY));
}

TEST_F(FileTools, CheckIntegrityShowsTheRowsOfTheCheck)
{
    OpenCopy("indexes");
    Command(ID_CHECK_INTEGRITY);
    EXPECT_EQ("Integrity check of indexes.db:\nok\n", g_messagesText->GetValue());

    std::string bytes = ReadFile(FixturePath("types.db"));
    bytes.append(1024, '\0');
    OpenCopy("types", bytes);
    Command(ID_CHECK_INTEGRITY);
    EXPECT_EQ("Integrity check of types.db:\n*** in database main ***\nPage 4 is never used\n",
              g_messagesText->GetValue());
}
