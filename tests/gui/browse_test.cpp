/*
 * Drives the main frame over small version-3 databases and checks what the tables list, the detail
 * grids, the data grid and the schema and messages texts then show. A test first calls Open, which
 * builds the file and opens it in the frame, then selects entries or sends commands, and reads the
 * outcome from the global widgets. Some tests change the database through their own dbResult on
 * g_connection, so that the window's lists lag behind it. In the grids row 0 is the heading, so
 * row counts include it.
 */
#include <string>
#include <sys/stat.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"

namespace {

// A colour chosen by the test, so that heading cells can be told from the others by their
// background.
const wxColour kBorder(10, 20, 30);

// The two indexes are created in reverse order of name, and several statements run over more than
// one line, so that sorting and joining into one line both show. The price column has no type, and
// one table has a single quote in its name.
const char kShop[] =
    "CREATE TABLE items(id smallint NOT NULL, name varchar(20) DEFAULT 'none', price);"
    "INSERT INTO items VALUES(1, 'pen', 2);"
    "CREATE INDEX b_idx ON items(name);"
    "CREATE INDEX a_idx\n    ON items(price,\n             name);"
    "CREATE TRIGGER items_log AFTER INSERT ON items\nBEGIN\n  SELECT 1;\nEND;"
    "CREATE VIEW cheap AS\n  SELECT name\n  FROM items\n  WHERE price < 5;"
    "CREATE TABLE \"it's\"(x);"
    "CREATE INDEX quote_idx ON \"it's\"(x);"
    "CREATE TRIGGER quote_trig AFTER DELETE ON \"it's\" BEGIN SELECT 2; END;";

class Browse : public FrameTest {
protected:
    // Returns void because ASSERT_TRUE leaves a function with a plain return. The border colour is
    // set after opening but before a test selects a table, so the headings filled in by that
    // selection carry it.
    void Open(const std::string& sql, const std::string& file = "shop.db")
    {
        MakeVersion3Database(m_dir.File(file), sql);
        ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File(file)));
        for (dbGrid* grid : std::initializer_list<dbGrid*>{g_dataGrid, g_fieldsGrid, g_indexesGrid, g_triggersGrid})
            grid->SetBorderColour(kBorder);
    }

    static std::vector<wxString> Entries()
    {
        std::vector<wxString> names;
        for (int i = 0; i < g_tablesList->GetItemCount(); ++i)
            names.push_back(g_tablesList->GetItemText(i));
        return names;
    }

    // The data grid loses even its heading row when no table is shown, while the other three grids
    // keep theirs.
    static void ExpectEmptyPages()
    {
        EXPECT_EQ(0, g_dataGrid->GetNumberRows());
        EXPECT_EQ(1, g_fieldsGrid->GetNumberRows());
        EXPECT_EQ(1, g_indexesGrid->GetNumberRows());
        EXPECT_EQ(1, g_triggersGrid->GetNumberRows());
        EXPECT_EQ("", g_schemaText->GetValue());
    }
};

} // namespace

TEST_F(Browse, ListsTablesAndViewsByNameWithViewsInBlue)
{
    Open(kShop);
    // The quote sorts before the letter e, which puts "it's" ahead of "items".
    EXPECT_EQ(std::vector<wxString>({"cheap", "it's", "items"}), Entries());
    EXPECT_EQ(*wxBLUE, g_tablesList->GetItemTextColour(0));
    // The item data tells the kinds apart: 0 for a view, 1 for a table.
    EXPECT_EQ(0, g_tablesList->GetItemData(0));
    EXPECT_NE(*wxBLUE, g_tablesList->GetItemTextColour(2));
    EXPECT_EQ(1, g_tablesList->GetItemData(2));
    EXPECT_EQ(-1, g_tablesList->GetFirstSelected());
    EXPECT_EQ(200, g_tablesList->GetColumnWidth(0));
    EXPECT_EQ("Tabulon : shop.db", m_frame->GetTitle());
    ExpectEmptyPages();
}

TEST_F(Browse, FieldsShowTypesNullsAndDefaultsReadOnly)
{
    Open(kShop);
    SelectTable("items");
    ASSERT_EQ(4, g_fieldsGrid->GetNumberRows());
    ASSERT_EQ(4, g_fieldsGrid->GetNumberCols());
    // The first row is the heading. Null says Yes where the column lacks NOT NULL, and a default
    // is shown with its quotes, as it was typed.
    const char* expected[4][4] = {
        {"Field", "Type", "Null", "Default"},
        {"id", "smallint", "", ""},
        {"name", "varchar(20)", "Yes", "'none'"},
        {"price", "", "Yes", ""},
    };
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            SCOPED_TRACE(testing::Message() << row << "," << col);
            EXPECT_EQ(expected[row][col], g_fieldsGrid->GetCellValue(row, col));
            EXPECT_TRUE(g_fieldsGrid->IsReadOnly(row, col));
            // Checks both ways: the heading row has the border colour and no other row does.
            EXPECT_EQ(row == 0, g_fieldsGrid->GetCellBackgroundColour(row, col) == kBorder);
        }
}

TEST_F(Browse, IndexesAndTriggersSortedByNameOnOneLine)
{
    Open(kShop);
    SelectTable("items");
    ASSERT_EQ(3, g_indexesGrid->GetNumberRows());
    EXPECT_EQ("Name", g_indexesGrid->GetCellValue(0, 0));
    EXPECT_EQ("SQL", g_indexesGrid->GetCellValue(0, 1));
    EXPECT_TRUE(g_indexesGrid->IsReadOnly(0, 1));
    EXPECT_EQ("a_idx", g_indexesGrid->GetCellValue(1, 0));
    // The line break and the run of spaces before name shrink to one space.
    EXPECT_EQ("CREATE INDEX a_idx ON items(price, name)", g_indexesGrid->GetCellValue(1, 1));
    EXPECT_EQ("b_idx", g_indexesGrid->GetCellValue(2, 0));
    // An index's SQL cell can be edited, unlike the SQL heading above it.
    EXPECT_FALSE(g_indexesGrid->IsReadOnly(1, 1));

    ASSERT_EQ(2, g_triggersGrid->GetNumberRows());
    EXPECT_EQ("items_log", g_triggersGrid->GetCellValue(1, 0));
    // The semicolon inside the body stays; the one that ended the statement is not shown.
    EXPECT_EQ("CREATE TRIGGER items_log AFTER INSERT ON items BEGIN SELECT 1; END",
              g_triggersGrid->GetCellValue(1, 1));

    EXPECT_EQ("CREATE TABLE items(id smallint NOT NULL, name varchar(20) DEFAULT 'none', price)",
              g_schemaText->GetValue());
}

TEST_F(Browse, AViewAndANameWithAQuoteShowTheirPages)
{
    Open(kShop);
    SelectTable("cheap");
    EXPECT_EQ("CREATE VIEW cheap AS SELECT name FROM items WHERE price < 5", g_schemaText->GetValue());
    // The heading and the pen, whose price of 2 passes the view's test of less than 5.
    EXPECT_EQ(2, g_dataGrid->GetNumberRows());
    // A view's rows have no rowid: its columns start in grid column 0, read-only.
    EXPECT_EQ("name", g_dataGrid->GetCellValue(0, 0));
    EXPECT_EQ("pen", g_dataGrid->GetCellValue(1, 0));
    EXPECT_TRUE(g_dataGrid->IsReadOnly(1, 0));
    ASSERT_EQ(2, g_fieldsGrid->GetNumberRows());
    EXPECT_EQ("name", g_fieldsGrid->GetCellValue(1, 0));
    EXPECT_EQ(1, g_indexesGrid->GetNumberRows());

    SelectTable("it's");
    EXPECT_EQ("CREATE TABLE \"it's\"(x)", g_schemaText->GetValue());
    EXPECT_EQ("quote_idx", g_indexesGrid->GetCellValue(1, 0));
    EXPECT_EQ("quote_trig", g_triggersGrid->GetCellValue(1, 0));
    EXPECT_EQ("x", g_fieldsGrid->GetCellValue(1, 0));
    // A table without rows still shows its headings, with rowid first.
    EXPECT_EQ("rowid", g_dataGrid->GetCellValue(0, 0));

    // Nothing selected: the pages drop to their headings.
    g_tableName = "";
    RefreshAllPages(g_tableName);
    ExpectEmptyPages();
    EXPECT_EQ("Field", g_fieldsGrid->GetCellValue(0, 0));
}

// The table is dropped behind the window's back: g_tableName still says items and the list still
// holds the view that reads it. The data grid keeps one row here, unlike with nothing selected, so
// ExpectEmptyPages does not fit.
TEST_F(Browse, ATableDroppedMeanwhileLeavesTheHeadingsOnly)
{
    Open(kShop);
    SelectTable("items");
    dbResult drop(g_connection);
    ASSERT_TRUE(drop.Query("DROP TABLE items"));
    RefreshAllPages(g_tableName);
    EXPECT_EQ(1, g_fieldsGrid->GetNumberRows());
    EXPECT_EQ(1, g_indexesGrid->GetNumberRows());
    EXPECT_EQ(1, g_dataGrid->GetNumberRows());
    EXPECT_EQ("", g_schemaText->GetValue());

    // A view of it shows no rows, and the engine says why; it is still a view, without a rowid.
    SelectTable("cheap");
    EXPECT_TRUE(g_messagesText->GetValue().StartsWith("Error: no such table")) << g_messagesText->GetValue();
    EXPECT_EQ(0, g_dataGrid->GetNumberCols());
    EXPECT_EQ("", g_dataGrid->GetRowid());
}

TEST_F(Browse, ClicksOnTheDetailGridsSelectNothing)
{
    Open(kShop);
    SelectTable("items");
    // The page with the fields grid has to be showing before the cell's place on the screen is
    // worked out and clicked.
    g_detailBook->SetSelection(1);
    Flush();
    const int cursorRow = g_fieldsGrid->GetGridCursorRow();
    const wxRect cell = g_fieldsGrid->CellToRect(2, 1);
    wxUIActionSimulator mouse;
    // Three pixels in from the cell's corner, so that the pointer lands inside the cell and not on
    // a grid line.
    mouse.MouseMove(g_fieldsGrid->GetGridWindow()->ClientToScreen(cell.GetPosition() + wxPoint(3, 3)));
    Flush();
    mouse.MouseClick(wxMOUSE_BTN_LEFT);
    Flush();
    EXPECT_EQ(cursorRow, g_fieldsGrid->GetGridCursorRow());
    EXPECT_TRUE(g_fieldsGrid->GetSelectedRows().IsEmpty());
}

TEST_F(Browse, DeleteDropsEachSelectedEntryByItself)
{
    // Doubled quotes stand for one inside a quoted name, so the second table is called odd "name".
    Open("CREATE TABLE a(x); CREATE TABLE \"odd \"\"name\"\"\"(y); CREATE TABLE keep(z);"
         "CREATE VIEW v AS SELECT x FROM a;");
    SelectTable("a");
    // Select adds to the selection, so all three entries are marked. The view is marked before the
    // odd table, yet the messages below name them in list order.
    g_tablesList->Select(g_tablesList->FindItem(-1, "v"));
    g_tablesList->Select(g_tablesList->FindItem(-1, "odd \"name\""));
    Flush();
    // Must exist before the command is sent, as the command asks for confirmation; it answers Yes
    // and keeps the question's text.
    DialogAnswers confirm(wxID_YES);
    Command(g_tablesList, ID_POPUP_DELETE);
    EXPECT_EQ("Delete 2 tables and 1 view ('a', 'odd \"name\"', 'v')? This cannot be undone.", confirm.m_message);
    EXPECT_EQ("Table 'a' has been deleted. Table 'odd \"name\"' has been deleted. View 'v' has been deleted. ",
              g_messagesText->GetValue());
    EXPECT_EQ(std::vector<wxString>({"keep"}), Entries());
    EXPECT_EQ(-1, g_tablesList->GetFirstSelected());
    // The table that was current is among those dropped, so no table is current any more.
    EXPECT_EQ("", g_tableName);
    ExpectEmptyPages();
}

TEST_F(Browse, AFailedDropIsReportedAndTheOthersStillRun)
{
    Open("CREATE TABLE a(x); CREATE TABLE b(y);");
    g_tablesList->Select(0);
    g_tablesList->Select(1);
    dbResult drop(g_connection);
    // Dropped after both entries were selected, so the list still offers a table that is gone and
    // its deletion must fail.
    ASSERT_TRUE(drop.Query("DROP TABLE a"));
    DialogAnswers confirm(wxID_YES);
    Command(g_tablesList, ID_POPUP_DELETE);
    EXPECT_EQ("Error: no such table: a. Table 'b' has been deleted. ", g_messagesText->GetValue());
    // The list is filled again despite the failure: neither table is left in it.
    EXPECT_EQ(0, g_tablesList->GetItemCount());
}

TEST_F(Browse, VacuumReportsAndLeavesEverythingShown)
{
    Open(kShop);
    SelectTable("items");
    const int rows = g_dataGrid->GetNumberRows();
    Command(g_tablesList, ID_POPUP_VACUUM);
    EXPECT_EQ("Database has been cleaned up.", g_messagesText->GetValue());
    EXPECT_EQ("items", g_tableName);
    EXPECT_EQ(rows, g_dataGrid->GetNumberRows());
    EXPECT_EQ(2, g_tablesList->GetFirstSelected());

    dbResult begin(g_connection);
    // The engine refuses VACUUM inside a transaction, which gives a failure to report.
    ASSERT_TRUE(begin.Query("BEGIN"));
    Command(g_tablesList, ID_POPUP_VACUUM);
    EXPECT_EQ("Error: cannot VACUUM from within a transaction , ", g_messagesText->GetValue());
}

TEST_F(Browse, APathThatIsNoDatabaseKeepsTheOpenOne)
{
    Open(kShop);
    SelectTable("items");
    // Kept to prove that the very same connection object survives each failed attempt, not a
    // reopened one.
    dbConnection* before = g_connection;
    WriteFile(m_dir.File("notes.txt"), std::string(4096, 'x'));
    mkdir(m_dir.File("folder").c_str(), 0700);
    for (const char* path : {"notes.txt", "folder"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(m_frame->OpenDatabase(m_dir.File(path)));
        EXPECT_TRUE(g_messagesText->GetValue().StartsWith("Error: ")) << g_messagesText->GetValue();
        // "Error: " is 7 characters long, so anything longer carries a reason.
        EXPECT_GT(g_messagesText->GetValue().length(), 7u);
        EXPECT_EQ(before, g_connection);
        EXPECT_EQ("Tabulon : shop.db", m_frame->GetTitle());
        EXPECT_EQ(3, g_tablesList->GetItemCount());
        EXPECT_EQ("items", g_tableName);
        EXPECT_EQ(2, g_dataGrid->GetNumberRows());
    }
    // The database that stayed open still works.
    g_dataGrid->LoadTable("items");
    // Row 1 is the first record; column 2 is name, after rowid and id.
    EXPECT_EQ("pen", g_dataGrid->GetCellValue(1, 2));
}

// The new database replaces the open one, so the list empties, while Execute stays available on
// both the button and the menu for creating the first table.
TEST_F(Browse, ANewPathMakesAnEmptyDatabase)
{
    Open(kShop);
    ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("fresh.db")));
    EXPECT_TRUE(wxFileExists(m_dir.File("fresh.db")));
    EXPECT_EQ("Tabulon : fresh.db", m_frame->GetTitle());
    EXPECT_EQ(0, g_tablesList->GetItemCount());
    EXPECT_TRUE(g_executeButton->IsEnabled());
    EXPECT_TRUE(g_fileMenu->IsEnabled(ID_EXECUTE));
    ExpectEmptyPages();
}
