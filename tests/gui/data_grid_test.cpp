/*
 * Builds small SQLite 3 databases and checks what the data grid makes of their tables and queries:
 * heading, cell values, colours, read-only state, row limit, tooltips and column widths. A test
 * first calls Open with a script, which creates and opens the file, then Show, which sets the
 * limit and the table and refreshes the pages; some tests call the grid's own load methods
 * instead. The results are read back from the global grid, where row 0 is the heading, data starts
 * at row 1 and a table's rowid fills column 0. The row limit travels through the Max Rows field,
 * so it must be set before a load.
 */
#include <string>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

// Open gives the grid these two border colours, so a match in a cell shows that the grid's setting
// was used. kMoreRow is never set here: it is the colour the grid itself must give the last row.
const wxColour kBorder(10, 20, 30);
const wxColour kBorderText(200, 100, 0);
const wxColour kMoreRow(240, 240, 240);

// Rows 1 to count of a table t(a integer, b text).
std::string NumberedRows(int count)
{
    // One transaction around the inserts spares SQLite a commit for each row. The table starts
    // empty, so a equals the rowid: row 3 holds 3 and 'row 3'.
    std::string sql = "CREATE TABLE t(a integer, b text); BEGIN;";
    for (int i = 1; i <= count; ++i)
        sql += "INSERT INTO t VALUES(" + std::to_string(i) + ", 'row " + std::to_string(i) + "');";
    return sql + "COMMIT;";
}

class DataGrid : public FrameTest {
protected:
    // The colours are set before a test loads anything, since IsBorderCell compares the loaded
    // cells with them. A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    void Open(const std::string& sql)
    {
        MakeVersion3Database(m_dir.File("d.db"), sql);
        ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("d.db")));
        g_dataGrid->SetBorderColour(kBorder);
        g_dataGrid->SetBorderTextColour(kBorderText);
    }

    // The limit is passed as text, as a user would type it, so a test can also give one that is no
    // number. An empty table name stands for no selection.
    void Show(const wxString& table, const wxString& limit = "100")
    {
        g_maxRowsText->SetValue(limit);
        g_tableName = table;
        RefreshAllPages(g_tableName);
        Flush();
    }

    // All three conditions are needed: the "more..." row and the cells of a query result are
    // read-only too, but have other colours.
    static bool IsBorderCell(int row, int col)
    {
        return g_dataGrid->IsReadOnly(row, col) && g_dataGrid->GetCellBackgroundColour(row, col) == kBorder
            && g_dataGrid->GetCellTextColour(row, col) == kBorderText;
    }
};

} // namespace

TEST_F(DataGrid, ShowsTheLimitOfRowsAndMarksTheRest)
{
    Open(NumberedRows(250));
    Show("t");
    dbGrid* grid = g_dataGrid;
    // 102 is the heading, the 100 rows of the limit and the "more..." row; the 3 columns are the
    // rowid, a and b.
    ASSERT_EQ(102, grid->GetNumberRows());
    ASSERT_EQ(3, grid->GetNumberCols());
    EXPECT_EQ("rowid", grid->GetCellValue(0, 0));
    EXPECT_EQ("a", grid->GetCellValue(0, 1));
    EXPECT_EQ("b", grid->GetCellValue(0, 2));
    EXPECT_EQ("1", grid->GetCellValue(1, 0));
    EXPECT_EQ("row 1", grid->GetCellValue(1, 2));
    EXPECT_EQ("100", grid->GetCellValue(100, 1));
    EXPECT_EQ("more...", grid->GetCellValue(101, 0));
    EXPECT_EQ("", grid->GetCellValue(101, 1));

    for (int col = 0; col < 3; ++col) {
        SCOPED_TRACE(col);
        EXPECT_TRUE(IsBorderCell(0, col));
        EXPECT_TRUE(grid->IsReadOnly(101, col));
        EXPECT_EQ(kMoreRow, grid->GetCellBackgroundColour(101, col));
        EXPECT_EQ(grid->GetDefaultCellTextColour(), grid->GetCellTextColour(101, col));
    }
    // The first, a middle and the last data row; only their rowid cell looks like the border, the
    // others can be edited.
    for (int row : {1, 50, 100}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(IsBorderCell(row, 0));
        for (int col = 1; col < 3; ++col) {
            EXPECT_FALSE(grid->IsReadOnly(row, col));
            EXPECT_EQ(grid->GetDefaultCellBackgroundColour(), grid->GetCellBackgroundColour(row, col));
        }
    }
    // The statement kept for the grid names neither the limit nor the rowid, though the grid shows
    // the effect of both.
    EXPECT_EQ("SELECT * FROM 't'", g_gridSql);
}

TEST_F(DataGrid, ALargeLoadLeavesTheWindowLayoutAlone)
{
    Open(NumberedRows(250));
    const wxRect editor = g_sqlEditor->GetRect();
    Show("t", "1000");
    // A layout pass is forced because a changed size request of the grid would move the editor
    // only at the next one.
    m_frame->Layout();
    EXPECT_EQ(editor, g_sqlEditor->GetRect());
}

TEST_F(DataGrid, TheMoreRowAppearsExactlyWhenRowsAreLeftOut)
{
    Open(NumberedRows(5));
    // The table has 5 rows. Limit 5 gives 1 + 5 = 6 grid rows and limit 4 gives 1 + 4 + 1 = 6 as
    // well, so the count alone can't tell them apart and the last row's text is checked too. Zero
    // and negative limits leave the heading and "more...".
    const struct {
        const char* limit;
        int rows;      // grid rows
        bool more;
    } cases[] = {
        {"5", 6, false},
        {"4", 6, true},
        {"6", 6, false},
        {"0", 2, true},
        {"-3", 2, true},
        {"x", 6, false},   // not a number: 100
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        Show("t", c.limit);
        ASSERT_EQ(c.rows, g_dataGrid->GetNumberRows());
        EXPECT_EQ(c.more, g_dataGrid->GetCellValue(c.rows - 1, 0) == "more...");
        EXPECT_EQ("rowid", g_dataGrid->GetCellValue(0, 0));
    }
}

TEST_F(DataGrid, AnEmptyTableShowsItsHeadingFromItsDescription)
{
    Open("CREATE TABLE empty(first text, \"second col\" integer);"
         "CREATE TABLE other(x);");
    Show("empty");
    ASSERT_EQ(1, g_dataGrid->GetNumberRows());
    ASSERT_EQ(3, g_dataGrid->GetNumberCols());
    const char* heading[] = {"rowid", "first", "second col"};
    for (int col = 0; col < 3; ++col) {
        EXPECT_EQ(heading[col], g_dataGrid->GetCellValue(0, col));
        EXPECT_TRUE(IsBorderCell(0, col));
    }

    // Dropped behind the grid's back: the heading holds what can still be known.
    dbResult drop(g_connection);
    // The statement goes straight to the connection, so the grid is not told, and LoadTable is
    // then called without refreshing the other pages.
    ASSERT_TRUE(drop.Query("DROP TABLE empty"));
    g_dataGrid->LoadTable("empty");
    ASSERT_EQ(1, g_dataGrid->GetNumberRows());
    ASSERT_EQ(1, g_dataGrid->GetNumberCols());
    EXPECT_EQ("rowid", g_dataGrid->GetCellValue(0, 0));

    // Nothing selected: no statement can name a table, and the grid is empty.
    Show("");
    EXPECT_EQ(0, g_dataGrid->GetNumberRows());
    EXPECT_EQ(0, g_dataGrid->GetNumberCols());
}

// A cell holds the value exactly as stored and shows it on one line.
TEST_F(DataGrid, ValuesShowOnOneLineAndStayExact)
{
    // The quote in the table's name also checks that the statement built from it escapes the name.
    Open("CREATE TABLE \"it's\"(v);"
         "INSERT INTO \"it's\" VALUES(NULL);"
         "INSERT INTO \"it's\" VALUES('two\nlines');"
         "INSERT INTO \"it's\" VALUES('three   blanks');"
         "INSERT INTO \"it's\" VALUES('tab\there');"
         "INSERT INTO \"it's\" VALUES('');");
    Show("it's");
    ASSERT_EQ(6, g_dataGrid->GetNumberRows());
    const dbGridTable& cells = *static_cast<dbGridTable*>(g_dataGrid->GetTable());
    // Entry row - 1 belongs to grid row row, as row 0 is the heading. NULL and the empty text both
    // read as "", so only IsNullCell tells the first entry from the last.
    const struct {
        const char* value;
        const wchar_t* shown;
        bool null;
    } rows[] = {
        {"", L"", true},
        {"two\nlines", L"two\u00B6lines", false},
        {"three   blanks", L"three   blanks", false},
        {"tab\there", L"tab\u2192here", false},
        {"", L"", false},
    };
    for (int row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows[row - 1].value, g_dataGrid->GetCellValue(row, 1));
        EXPECT_EQ(wxString(rows[row - 1].shown), cells.GetDisplayText(row, 1));
        EXPECT_EQ(rows[row - 1].null, cells.IsNullCell(row, 1));
    }
    // A value cut in its cell or shown with marks shows whole in its tooltip.
    EXPECT_EQ("two\nlines", g_dataGrid->TooltipText(2, 1));
    // No tooltip is expected here: the blanks fit and are shown without marks, and row 1 is NULL.
    EXPECT_EQ("", g_dataGrid->TooltipText(3, 1));
    EXPECT_EQ("", g_dataGrid->TooltipText(1, 1));
}

TEST_F(DataGrid, AVeryLongValueIsCutInANarrowColumn)
{
    // SQLite's printf repeats the character as often as the precision says, which makes a value of
    // 5000 x.
    Open("CREATE TABLE t(v); INSERT INTO t VALUES(printf('%.5000c', 'x'));");
    Show("t");
    EXPECT_LT(g_dataGrid->GetColSize(1), g_dataGrid->GetCharWidth() * 50);
    // The tooltip shows the first 2000 characters in lines of 80.
    const wxString tooltip = g_dataGrid->TooltipText(1, 1);
    EXPECT_EQ(wxString(L"\u2026"), tooltip.Right(1));
    // Counting the x leaves out the line breaks and the closing ellipsis.
    EXPECT_EQ(2000u, tooltip.Freq('x'));
    EXPECT_EQ(wxString('x', 80) + "\n", tooltip.Left(81));
    EXPECT_EQ(5000u, g_dataGrid->GetCellValue(1, 1).length());
}

// SQLite 3 names the rowid after an INTEGER PRIMARY KEY; the grid heads it rowid.
TEST_F(DataGrid, TheKeyColumnIsHeadedRowid)
{
    Open("CREATE TABLE t(id INTEGER PRIMARY KEY, name text); INSERT INTO t VALUES(7, 'a');");
    Show("t");
    EXPECT_EQ("rowid", g_dataGrid->GetCellValue(0, 0));
    EXPECT_EQ("id", g_dataGrid->GetCellValue(0, 1));
    EXPECT_EQ("7", g_dataGrid->GetCellValue(1, 0));
}

TEST_F(DataGrid, AQueryTypedByTheUserShowsReadOnlyInItsOwnLetterCase)
{
    Open("CREATE TABLE people(name text); INSERT INTO people VALUES('Bob'); INSERT INTO people VALUES('bob');"
         "INSERT INTO people VALUES('Ann');");
    g_maxRowsText->SetValue("100");
    // Were the query's text folded to lower case, it would find 'bob' instead of 'Bob'. The single
    // column shows that no rowid is added to a query.
    g_dataGrid->LoadQuery("", "SELECT name FROM people WHERE name='Bob'");
    ASSERT_EQ(2, g_dataGrid->GetNumberRows());
    ASSERT_EQ(1, g_dataGrid->GetNumberCols());
    EXPECT_EQ("name", g_dataGrid->GetCellValue(0, 0));
    EXPECT_EQ("Bob", g_dataGrid->GetCellValue(1, 0));
    EXPECT_TRUE(IsBorderCell(0, 0));
    EXPECT_TRUE(g_dataGrid->IsReadOnly(1, 0));
    EXPECT_EQ(g_dataGrid->GetDefaultCellBackgroundColour(), g_dataGrid->GetCellBackgroundColour(1, 0));

    // A query that has already run shows the same, with the limit applied.
    g_maxRowsText->SetValue("1");
    dbResult result(g_connection);
    // ReadRowLimit runs after the field is set to 1, so one of the three names is loaded: heading,
    // Ann and "more..." make 3 rows.
    ASSERT_TRUE(result.Query("SELECT name FROM people ORDER BY name", ReadRowLimit()));
    g_dataGrid->ShowQueryResult("SELECT name FROM people ORDER BY name", result);
    EXPECT_EQ("SELECT name FROM people ORDER BY name", g_gridSql);
    ASSERT_EQ(3, g_dataGrid->GetNumberRows());
    EXPECT_EQ("Ann", g_dataGrid->GetCellValue(1, 0));
    EXPECT_EQ("more...", g_dataGrid->GetCellValue(2, 0));

    // Unlike an empty table, a query without rows leaves no heading either.
    g_dataGrid->LoadQuery("", "SELECT name FROM people WHERE 0");
    EXPECT_EQ(0, g_dataGrid->GetNumberRows());
    EXPECT_EQ(0, g_dataGrid->GetNumberCols());
}

// A long value far down the rows widens its column too, and a long rowid: at a large
// row limit the last ones are not cut.
TEST_F(DataGrid, ValuesBeyondTheFirstThousandRowsSizeTheirColumns)
{
    std::string sql = "CREATE TABLE t(v); BEGIN;";
    for (int i = 1; i <= 1500; ++i)
        sql += "INSERT INTO t VALUES('x');";
    // The new rowid is still the largest, so that row stays last, at grid row 1500, while the long
    // text is at grid row 1400.
    Open(sql + "UPDATE t SET v = 'a value wider than the others' WHERE rowid = 1400;"
               "UPDATE t SET rowid = 123456789012 WHERE rowid = 1500; COMMIT;");
    Show("t", "100000");
    ASSERT_EQ(1501, g_dataGrid->GetNumberRows());
    for (int col : {0, 1}) {
        const int row = col == 0 ? 1500 : 1400;
        SCOPED_TRACE(g_dataGrid->GetCellValue(row, col));
        EXPECT_GE(g_dataGrid->GetColSize(col), g_dataGrid->GetTextExtent(g_dataGrid->GetCellValue(row, col)).x);
    }
}

TEST_F(DataGrid, ColumnsFitTheirWidestCell)
{
    Open("CREATE TABLE t(short, wide); INSERT INTO t VALUES(1, 'a rather long text that needs room');");
    Show("t");
    // The widths are copied first because AutoSizeColumns below overwrites them.
    std::vector<int> fitted;
    for (int col = 0; col < g_dataGrid->GetNumberCols(); ++col)
        fitted.push_back(g_dataGrid->GetColSize(col));
    EXPECT_GT(fitted[2], fitted[1]);
    // The toolkit's own fitting, which measures every row, agrees on a small load,
    // where a heading wider than its values leaves room for the sort mark.
    g_dataGrid->AutoSizeColumns(true);
    // In rowid and short the heading is wider than the value 1, so the grid's own width must
    // exceed the toolkit's. In column 2 the value is the widest cell and both must agree.
    for (int col = 0; col < 2; ++col)
        EXPECT_GT(fitted[col], g_dataGrid->GetColSize(col)) << col;
    EXPECT_EQ(fitted[2], g_dataGrid->GetColSize(2));
}
