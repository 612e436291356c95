// Version-2 files made by the genuine 2.8 engine, in the real window: the tables
// list, the Data page and the detail pages show what the files hold.
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "v2_test_image.h"

namespace {

class V2Window : public FrameTest {
protected:
    void OpenFixture(const std::string& name)
    {
        const std::string path = m_dir.File(name + ".db");
        WriteFile(path, ReadFile(FixturePath(name + ".db")));
        const std::string journal = ReadFile(FixturePath(name + ".db-journal"));
        if (!journal.empty())
            WriteFile(path + "-journal", journal);
        ASSERT_TRUE(m_frame->OpenDatabase(path));
        Flush();
    }

    static std::vector<wxString> Column(dbGrid* grid, int column)
    {
        std::vector<wxString> values;
        for (int row = 1; row < grid->GetNumberRows(); ++row)
            values.push_back(grid->GetCellValue(row, column));
        return values;
    }
};

} // namespace

TEST_F(V2Window, NamesWithQuotesAndSpacesShowOnEveryPage)
{
    OpenFixture("names");
    EXPECT_EQ("", g_messagesText->GetValue());
    std::vector<wxString> entries;
    for (int i = 0; i < g_tablesList->GetItemCount(); ++i)
        entries.push_back(g_tablesList->GetItemText(i));
    EXPECT_EQ((std::vector<wxString>{"dq\"name", "my table", "single'quoted", "view \"q\""}), entries);

    SelectTable("my table");
    EXPECT_EQ((std::vector<wxString>{"1", "2", "3"}), Column(g_dataGrid, 0));
    EXPECT_EQ((std::vector<wxString>{"O'Brien", "''", "both ' and \""}), Column(g_dataGrid, 1));
    EXPECT_EQ((std::vector<wxString>{"He said \"hi\"", "\"\"", "it's \"fine\""}), Column(g_dataGrid, 3));
    EXPECT_EQ((std::vector<wxString>{"first col", "it's", "say \"hi\"", "bracket col", "plain"}), Column(g_fieldsGrid, 0));
    EXPECT_EQ((std::vector<wxString>{"idx with space"}), Column(g_indexesGrid, 0));
    EXPECT_EQ("CREATE TABLE \"my table\"(\"first col\" text, \"it's\" integer, \"say \"\"hi\"\"\" text, "
              "[bracket col] text, plain)",
              g_schemaText->GetValue());

    // A view's rows have no rowid: its columns start in grid column 0.
    SelectTable("view \"q\"");
    EXPECT_EQ((std::vector<wxString>{"O'Brien", "''", "both ' and \""}), Column(g_dataGrid, 0));
}

// Every page shows what the file stores: the texts of the values, the declared types
// and defaults, the stored CREATE text, and automatic indexes by their 2.8 names.
TEST_F(V2Window, PagesShowWhatTheFileStores)
{
    OpenFixture("types");
    SelectTable("typed");
    // Row 7 holds the unquoted literals 007, 1.50, 1e3 and -0.
    EXPECT_EQ((std::vector<wxString>{"007", "1.50", "1e3", "-0"}),
              (std::vector<wxString>{g_dataGrid->GetCellValue(7, 1), g_dataGrid->GetCellValue(7, 2),
                                     g_dataGrid->GetCellValue(7, 3), g_dataGrid->GetCellValue(7, 4)}));
    EXPECT_EQ("0.333333333333333", g_dataGrid->GetCellValue(8, 1));
    // Fields: name, type, default (row 8 is d integer DEFAULT 42 NOT NULL).
    EXPECT_EQ("integer", g_fieldsGrid->GetCellValue(1, 1));
    EXPECT_EQ("varchar(20)", g_fieldsGrid->GetCellValue(2, 1));
    EXPECT_EQ("42", g_fieldsGrid->GetCellValue(8, 3));
    EXPECT_NE(wxNOT_FOUND, g_schemaText->GetValue().Find("d integer DEFAULT 42 NOT NULL")) << g_schemaText->GetValue();

    OpenFixture("indexes");
    SelectTable("uniq");
    EXPECT_EQ((std::vector<wxString>{"(uniq autoindex 1)", "(uniq autoindex 2)"}), Column(g_indexesGrid, 0));
}

TEST_F(V2Window, TriggersAndTheirTableFromAFileWithAHotJournal)
{
    OpenFixture("triggers");
    SelectTable("acct");
    EXPECT_EQ((std::vector<wxString>{"ann", "cid"}), Column(g_dataGrid, 2));
    EXPECT_EQ((std::vector<wxString>{"acct_del", "acct_ins", "acct_neg"}), Column(g_triggersGrid, 0));

    // The rolled-back content, not what the dead writer left in the file, and a word of it.
    OpenFixture("hot-insert");
    EXPECT_EQ("A change that a program left unfinished (its journal hot-insert.db-journal was left over) has been "
              "rolled back.\n",
              g_messagesText->GetValue());
    dbResult result(g_connection);
    ASSERT_TRUE(result.Query("SELECT count(*) FROM words"));
    EXPECT_STREQ("60", result.GetCell(0, 0));
}

TEST_F(V2Window, ObjectsTheWorkingCopyCannotTakeAreReported)
{
    // The 2.8 engine takes a table of any number of columns; SQLite 3 no more than 2000.
    const std::string path = m_dir.File("odd.db");
    WriteFile(path, MakeTestImage({WideTestTable(), {"CREATE TABLE fine(a)", "fine", {{1, {"y"}}}}}));
    ASSERT_TRUE(m_frame->OpenDatabase(path));
    Flush();
    const wxString messages = g_messagesText->GetValue();
    EXPECT_NE(wxNOT_FOUND, messages.Find("table wide: it has 2001 columns, and SQLite 3 holds at most 2000 in a table"))
        << messages;
    EXPECT_NE(wxNOT_FOUND, messages.Find("read-only")) << messages;
    SelectTable("fine");
    EXPECT_EQ((std::vector<wxString>{"y"}), Column(g_dataGrid, 1));
}
