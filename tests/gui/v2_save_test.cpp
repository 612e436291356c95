// Changes made in the real window to a version-2 file are in the file at once: cell
// edits, added and deleted rows, an Execute run, Delete and Vacuum from the tables
// list; what the file cannot hold is reported on the Messages page and not written.
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

class V2Save : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = m_dir.File("types.db");
        WriteFile(m_path, ReadFile(FixturePath("types.db")));
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        g_maxRowsText->SetValue("100");
        SelectTable("typed");
    }

    // What the file holds, read by a connection of its own.
    wxString InFile(const wxString& sql) const
    {
        dbConnection reader(dbText(m_path));
        dbResult result(&reader);
        if (!result.Query(sql))
            return "Error: " + result.GetError();
        wxString out;
        for (int row = 0; row < result.GetRowCount(); ++row)
            for (int column = 0; column < result.GetColumnCount(); ++column)
                out += (out.empty() ? "" : "|") + wxString(result.GetCell(row, column) ? result.GetCell(row, column) : "");
        return out;
    }

    void Execute(const wxString& text)
    {
        g_sqlEditor->ReplaceText(text);
        Command(m_frame, ID_EXECUTE);
    }

    static wxString Message() { return g_messagesText->GetValue(); }

    // Whether the file holds this value as stored text.
    bool HoldsStoredText(const std::string& text) const
    {
        return ReadFile(m_path).find(text + '\0') != std::string::npos;
    }

    std::string m_path;
};

} // namespace

TEST_F(V2Save, RowEditsAreInTheFileAtOnce)
{
    // Row 2 of the grid is rowid 2; column 2 is v.
    ASSERT_EQ("2", g_dataGrid->GetCellValue(2, 0));
    EditCell(2, 2, "edited");
    EXPECT_EQ("Row has been updated.", Message());
    EXPECT_EQ("edited", InFile("SELECT v FROM typed WHERE rowid = 2"));
    EXPECT_TRUE(HoldsStoredText("007")) << "the other rows keep their stored text";

    Command(g_dataGrid, ID_POPUP_ADD);
    const int added = g_dataGrid->GetNumberRows() - 1;
    EditCell(added, 2, "added");
    EXPECT_EQ("Row has been updated.", Message());
    EXPECT_EQ("10", InFile("SELECT count(*) FROM typed"));
    EXPECT_EQ("added", InFile("SELECT v FROM typed WHERE rowid = 10"));

    g_dataGrid->SetGridCursor(1, 1);
    DialogAnswers yes(wxID_YES);
    Command(g_dataGrid, ID_POPUP_DELETE);
    EXPECT_EQ("Row has been deleted.", Message());
    EXPECT_EQ("", InFile("SELECT v FROM typed WHERE rowid = 1"));
    EXPECT_EQ("9", InFile("SELECT count(*) FROM typed"));
}

// A number typed into a cell is stored exactly as typed, in every column type.
TEST_F(V2Save, TypedNumbersAreStoredAsTyped)
{
    // Grid column 1 is i (integer), 4 is r (real), 2 is v (varchar).
    EditCell(1, 1, "007");
    EditCell(1, 4, "1.50");
    EditCell(1, 2, "1e3");
    EXPECT_EQ("Row has been updated.", Message());
    EXPECT_EQ("007|1.50|1e3", InFile("SELECT i, r, v FROM typed WHERE rowid = 1"));
    EXPECT_EQ("007", g_dataGrid->GetCellValue(1, 1));
    EXPECT_EQ("1.50", g_dataGrid->GetCellValue(1, 4));
}

// Semicolons in a trigger's body, a string or a comment end no statement.
TEST_F(V2Save, ExecuteCutsStatementsWhereSqlEndsThem)
{
    Execute("CREATE TABLE log(v);\n"
            "CREATE TRIGGER typed_log AFTER UPDATE ON typed BEGIN INSERT INTO log VALUES(new.v); END;\n"
            "UPDATE typed SET v = 'a;b' WHERE rowid = 1;\n"
            "-- DELETE FROM typed; DELETE FROM log;\n"
            "/* DELETE FROM typed; */");
    EXPECT_EQ("Table 'log' created.\nTrigger 'typed_log' created.\n1 rows effected.", Message());
    EXPECT_EQ("a;b", InFile("SELECT v FROM log"));
    EXPECT_EQ("9", InFile("SELECT count(*) FROM typed"));
    EXPECT_EQ("CREATE TRIGGER typed_log AFTER UPDATE ON typed BEGIN INSERT INTO log VALUES(new.v); END",
              InFile("SELECT sql FROM sqlite_master WHERE type = 'trigger'"));
    SelectTable("typed");
    EXPECT_EQ("typed_log", g_triggersGrid->GetCellValue(1, 0));

    // A comment after the last query leaves its rows shown.
    Execute("SELECT v FROM log; -- what the trigger wrote");
    EXPECT_EQ("", Message());
    EXPECT_EQ("a;b", g_dataGrid->GetCellValue(1, 0));
}

TEST_F(V2Save, AnExecuteRunIsWrittenAndARefusalReported)
{
    Execute("CREATE TABLE more(a, b text); INSERT INTO more VALUES(1, 'one'); INSERT INTO more VALUES(2.50, 'two')");
    EXPECT_EQ("Table 'more' created.\n1 rows effected.\n1 rows effected.", Message());
    EXPECT_EQ("1|one|2.50|two", InFile("SELECT a, b FROM more"));
    EXPECT_NE(-1, g_tablesList->FindItem(-1, "more"));

    Execute("CREATE TABLE counted(id INTEGER PRIMARY KEY AUTOINCREMENT)");
    EXPECT_EQ("Error: near \"AUTOINCREMENT\": syntax error", Message());
    EXPECT_EQ("0", InFile("SELECT count(*) FROM sqlite_master WHERE name = 'counted'"));

    // A value the file cannot hold refuses its statement: what ran before it is written,
    // and the grid shows the file.
    Execute("UPDATE typed SET v = 'fine' WHERE rowid = 1;"
            "UPDATE typed SET t = '" + std::string(1048576, 'x') + "' WHERE rowid = 1");
    EXPECT_TRUE(Message().StartsWith("1 rows effected.\n")) << Message();
    EXPECT_NE(-1, Message().Find("Error: too much data for one table row")) << Message();
    EXPECT_EQ("fine", InFile("SELECT v FROM typed WHERE rowid = 1"));
    dbResult shown(g_connection);
    ASSERT_TRUE(shown.Query("SELECT v FROM typed WHERE rowid = 1"));
    EXPECT_STREQ("fine", shown.GetCell(0, 0));
}

TEST_F(V2Save, DeleteAndVacuumFromTheTablesList)
{
    Execute("CREATE TABLE scratch(a); INSERT INTO scratch VALUES(1)");
    ASSERT_EQ("1", InFile("SELECT count(*) FROM scratch"));
    SelectTable("scratch");
    DialogAnswers confirm(wxID_YES);
    Command(g_tablesList, ID_POPUP_DELETE);
    EXPECT_EQ("Table 'scratch' has been deleted. ", Message());
    EXPECT_EQ("0", InFile("SELECT count(*) FROM sqlite_master WHERE name = 'scratch'"));

    const std::string before = ReadFile(m_path);
    Command(g_tablesList, ID_POPUP_VACUUM);
    EXPECT_EQ("Database has been cleaned up.", Message());
    const std::string after = ReadFile(m_path);
    EXPECT_NE(before.substr(60, 4), after.substr(60, 4)) << "the schema cookie moves";
    EXPECT_EQ("9", InFile("SELECT count(*) FROM typed"));
    EXPECT_TRUE(HoldsStoredText("007"));
}
