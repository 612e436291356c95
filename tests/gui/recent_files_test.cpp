// File > Open Recent keeps the databases opened last across runs and opens them from
// the menu; a database file dropped onto the window opens as Open DB opens it.
#include <wx/dnd.h>
#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/recent_files.h"
#include "gui/support/gui_test.h"

namespace {

// Two databases opened one after the other stand in the list newest first, so in these tests the
// first one opened is entry 2.
class RecentFiles : public FrameTest {
protected:
    // Chooses entry number (from 1) of File > Open Recent with the keys, as a user does.
    void ChooseRecentEntry(int number)
    {
        // The simulated keys go to whatever window has the focus, so the frame is raised first.
        // Each key then waits until the menu opened by the one before is there to take it.
        m_frame->Raise();
        WaitForInput();
        wxUIActionSimulator input;
        input.Char('f', wxMOD_ALT);
        WaitForInput();
        input.Char('r');
        WaitForInput();
        // Adding the number to '0' gives the code of a single digit key, 2 giving '2', so the
        // entry must lie between 1 and 9.
        input.Char('0' + number);
        WaitForInput();
        Flush();
    }

    std::string MakeDatabase(const std::string& name)
    {
        const std::string path = m_dir.File(name);
        MakeVersion3Database(path, "CREATE TABLE t(a)");
        return path;
    }

    // CreateFrame leaves g_dbPath null, so g_dbOpen has to be asked before the path is used.
    wxString OpenPath() const { return g_dbOpen ? g_dbPath->GetFullPath() : wxString(); }
};

} // namespace

TEST_F(RecentFiles, AnEntryOpensItsDatabaseAfterARestart)
{
    const std::string first = MakeDatabase("first.db");
    const std::string second = MakeDatabase("second.db");
    ASSERT_TRUE(m_frame->OpenDatabase(first));
    ASSERT_TRUE(m_frame->OpenDatabase(second));
    DestroyFrame();
    {
        // The relative path means the file in the current folder, which SetUp has made the test's
        // own. The block ends this reader before the next frame starts.
        wxFileConfig prefs("test", "", "prefs", "", wxCONFIG_USE_RELATIVE_PATH);
        prefs.SetPath(kRecentFilesGroup);
        EXPECT_EQ(second, prefs.Read("file1"));
        EXPECT_EQ(first, prefs.Read("file2"));
    }
    CreateFrame();
    ASSERT_EQ(second, OpenPath()) << "the last database reopens at start";
    ASSERT_EQ(2u, g_recentFiles->GetCount());

    ChooseRecentEntry(2);
    EXPECT_EQ(first, OpenPath());
    // The history counts from 0 while the menu counts from 1, so index 0 is the top entry.
    EXPECT_EQ(first, g_recentFiles->GetHistoryFile(0)) << "the one opened goes first";
}

TEST_F(RecentFiles, AnEntryWhoseFileIsGoneIsTakenOff)
{
    const std::string kept = MakeDatabase("kept.db");
    const std::string gone = MakeDatabase("gone.db");
    ASSERT_TRUE(m_frame->OpenDatabase(gone));
    ASSERT_TRUE(m_frame->OpenDatabase(kept));
    // The file goes while the other database is open, so its entry is still second in the list
    // when it is chosen.
    ASSERT_EQ(0, std::remove(gone.c_str()));

    ChooseRecentEntry(2);
    EXPECT_EQ(kept, OpenPath());
    EXPECT_EQ("Error: " + gone + " no longer exists; it was taken off the recent files.", g_messagesText->GetValue());
    ASSERT_EQ(1u, g_recentFiles->GetCount());
    EXPECT_EQ(kept, g_recentFiles->GetHistoryFile(0));
}

TEST_F(RecentFiles, ADroppedDatabaseOpensOnceTheOpenTransactionIsSettled)
{
    const std::string before = MakeDatabase("before.db");
    const std::string dropped = MakeDatabase("dropped.db");
    ASSERT_TRUE(m_frame->OpenDatabase(before));
    // The BEGIN has no COMMIT, so the transaction is still open when the file is dropped.
    RunSql("BEGIN; INSERT INTO t VALUES(1)");
    auto* target = dynamic_cast<wxFileDropTarget*>(m_frame->GetDropTarget());
    ASSERT_NE(nullptr, target);
    wxArrayString files;
    files.Add(dropped);
    {
        // Cancel keeps the database and its transaction.
        DialogAnswers cancel(wxID_CANCEL);
        // The drop itself is accepted although the question that follows is answered with Cancel.
        EXPECT_TRUE(target->OnDropFiles(10, 10, files));
        Flush();
        EXPECT_EQ(1, cancel.m_asked);
        EXPECT_EQ(before, OpenPath());
    }
    DialogAnswers commit(wxID_YES);
    target->OnDropFiles(10, 10, files);
    Flush();
    EXPECT_EQ(1, commit.m_asked);
    EXPECT_EQ(dropped, OpenPath());
    // ReadFileRows uses a connection of its own, which would not see the row had Yes not committed
    // it.
    EXPECT_EQ(FileRows{{std::string("1")}}, ReadFileRows(before, "SELECT a FROM t"));

    // A dropped folder gives an error and leaves the open database as it is.
    files[0] = m_dir.Path();
    target->OnDropFiles(10, 10, files);
    Flush();
    EXPECT_EQ(dropped, OpenPath());
    EXPECT_EQ("Error: " + m_dir.Path() + " is a folder, not a database file", g_messagesText->GetValue());
}
