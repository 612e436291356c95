// The File menu's commands on the open database's file in the real window: Check
// Integrity, Convert to Version 3 and Dump SQL.
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "gui/support/gui_test.h"

namespace {

class FileTools : public FrameTest {
protected:
    // Writes a copy into the test's own directory, so the fixture stays as it is. Empty bytes mean
    // the fixture's content; others are stored under the fixture's name, which then appears in
    // reports.
    std::string OpenCopy(const std::string& fixture, const std::string& bytes = "")
    {
        const std::string path = m_dir.File(fixture + ".db");
        WriteFile(path, bytes.empty() ? ReadFile(FixturePath(fixture + ".db")) : bytes);
        EXPECT_TRUE(m_frame->OpenDatabase(path));
        Flush();
        return path;
    }

    // Goes straight to the frame's handler, so the command arrives even when its menu item is
    // greyed.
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
    for (int id : {ID_CHECK_INTEGRITY, ID_CONVERT_TO_V3, ID_DUMP_SQL}) {
        EXPECT_FALSE(g_fileMenu->IsEnabled(id));
        // Sent despite the greyed item: the handler itself must do nothing without a database, not
        // even report.
        Command(id);
        EXPECT_EQ("", g_messagesText->GetValue());
    }
    OpenCopy("types");
    for (int id : {ID_CHECK_INTEGRITY, ID_CONVERT_TO_V3, ID_DUMP_SQL})
        EXPECT_TRUE(g_fileMenu->IsEnabled(id));
    // A version-3 file is one already.
    MakeVersion3Database(m_dir.File("v3.db"), "CREATE TABLE t(a)");
    ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("v3.db")));
    EXPECT_FALSE(g_fileMenu->IsEnabled(ID_CONVERT_TO_V3));
    EXPECT_TRUE(g_fileMenu->IsEnabled(ID_DUMP_SQL));
}

TEST_F(FileTools, CheckIntegrityShowsTheRowsOfTheCheck)
{
    OpenCopy("indexes");
    g_outputBook->SetSelection(1);
    Command(ID_CHECK_INTEGRITY);
    EXPECT_EQ("Integrity check of indexes.db:\nok\n", g_messagesText->GetValue());
    EXPECT_EQ(0, g_outputBook->GetSelection()) << "the Messages page shows the rows";

    std::string bytes = ReadFile(FixturePath("types.db"));
    // A version-2 page is 1024 bytes, so this adds one page that nothing refers to, reported as
    // page 4.
    bytes.append(1024, '\0');
    OpenCopy("types", bytes);
    Command(ID_CHECK_INTEGRITY);
    EXPECT_EQ("Integrity check of types.db:\n*** in database main ***\nPage 4 is never used\n",
              g_messagesText->GetValue());
}

TEST_F(FileTools, ConvertShowsItsReportAndLeavesTheFile)
{
    const std::string path = OpenCopy("types");
    // With false the column stays integer and the text '007' becomes 7; with true, below, the
    // column is declared TEXT instead.
    m_frame->ConvertToVersion3(m_dir.File("types-v3.db"), false);
    const wxString report = g_messagesText->GetValue();
    EXPECT_TRUE(report.StartsWith("Wrote the version-3 file ")) << report;
    EXPECT_NE(wxNOT_FOUND, report.Find("  typed.i: 1 value, e.g. '007' -> 7\n")) << report;
    // The header string has 15 characters before its terminating zero byte, which is left out of
    // the comparison.
    EXPECT_EQ("SQLite format 3", ReadFile(m_dir.File("types-v3.db")).substr(0, 15));
    EXPECT_EQ(ReadFile(FixturePath("types.db")), ReadFile(path));

    m_frame->ConvertToVersion3(m_dir.File("types-v3.db"), true);
    EXPECT_NE(wxNOT_FOUND, g_messagesText->GetValue().Find("  typed.i: integer -> TEXT\n")) << g_messagesText->GetValue();
    // The target is the open file itself, which must be refused.
    m_frame->ConvertToVersion3(path, false);
    EXPECT_EQ("Error: the version 3 file cannot be the open database file or its journal", g_messagesText->GetValue());
}

TEST_F(FileTools, DumpWritesTheSqlToAFile)
{
    OpenCopy("names");
    m_frame->DumpSql(m_dir.File("names.sql"));
    EXPECT_EQ("Wrote the SQL dump of names.db to " + m_dir.File("names.sql") + ".", g_messagesText->GetValue());
    // The expected text comes from the connection's own dump, so the comparison shows that the
    // file received it unchanged.
    std::string expected;
    wxString error;
    ASSERT_TRUE(g_connection->Dump(expected, error));
    EXPECT_EQ(expected, ReadFile(m_dir.File("names.sql")));
    // Position 0 means the dump starts with this text. It pins the content itself, which comparing
    // two dumps from the same source can't do, and shows the name with a space being quoted.
    EXPECT_EQ(0u, expected.find("BEGIN TRANSACTION;\nCREATE TABLE \"my table\"("));
}
