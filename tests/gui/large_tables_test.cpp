// Working with large tables on the Data page: sort by a heading, the filter line,
// the row count, more rows, Copy and Export.
#include <cstdio>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "app/export_commands.h"
#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "grid/filter_line.h"
#include "gui/support/gui_test.h"

namespace {

// Reads results from the grid as it stands on screen. Grid row 0 holds the headings and column 0
// the rowids, so the first data row is 1 and the first table column is 1.
class LargeTables : public FrameTest {
protected:
    // A new version-2 file holding what sql makes.
    void OpenVersion2(const wxString& sql)
    {
        // No file of this name exists yet; opening it must yield a version-2 database, which the
        // assertion below confirms before any SQL runs.
        m_path = m_dir.File("two.db");
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        ASSERT_TRUE(g_connection->IsVersion2());
        RunSql(sql);
        // Errors from the SQL are looked for in the messages text, so a failed set-up stops here
        // and not in a later, puzzling comparison.
        ASSERT_EQ(wxString::npos, g_messagesText->GetValue().find("Error")) << g_messagesText->GetValue();
    }

    // The file is made before it is opened, because opening a name that does not exist gives a
    // version-2 database.
    void OpenVersion3(const std::string& sql)
    {
        m_path = m_dir.File("three.db");
        MakeVersion3Database(m_path, sql);
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
    }

    // Starts below the heading row. When the grid ends in a "more..." row, that row's cell is the
    // last value returned.
    static std::vector<wxString> Column(int col)
    {
        std::vector<wxString> values;
        for (int row = 1; row < g_dataGrid->GetNumberRows(); ++row)
            values.push_back(g_dataGrid->GetCellValue(row, col));
        return values;
    }

    // Asks the table for the text as drawn, which carries the sort arrow; GetCellValue gives the
    // bare column name.
    static wxString Heading(int col)
    {
        return static_cast<dbGridTable*>(g_dataGrid->GetTable())->GetDisplayText(0, col);
    }

    static wxString CountLine() { return g_rowCountText->GetLabel(); }

    // Lets the count running in the background end.
    static void WaitForCount()
    {
        // Gives up after 200 rounds of 10 ms without failing; the caller's check of the count line
        // then reports what it still says.
        for (int i = 0; i < 200 && CountLine().Contains("counting"); ++i) {
            wxMilliSleep(10);
            Flush();
        }
    }

    // Types into the filter line with real key events. An endKey of 0 sends no closing key, which
    // leaves the filter to apply by itself after a pause.
    static void TypeFilter(const wxString& text, int endKey)
    {
        g_filterLine->SetFocus();
        wxUIActionSimulator input;
        input.Text(text.utf8_str());
        if (endKey)
            input.Char(endKey);
        WaitForInput();
    }

    std::string m_path;
};

// The 2.8 engine orders a numeric column's texts by their value: '10' after '9',
// '007' equal to 7 (ties in rowid order), NULL first, texts that are no number last.
TEST_F(LargeTables, AHeadingClickSortsAsTheEngineDoes)
{
    OpenVersion2("CREATE TABLE t(n INTEGER, s VARCHAR(5));"
                 "INSERT INTO t VALUES('9','a');INSERT INTO t VALUES('10','b');INSERT INTO t VALUES('007','c');"
                 "INSERT INTO t VALUES(7,'d');INSERT INTO t VALUES('x','e');INSERT INTO t VALUES(NULL,'f');"
                 "INSERT INTO t VALUES('10','g');");
    m_frame->Raise();
    SelectTable("t");
    EXPECT_EQ(1, g_dataGrid->GetNumberFrozenRows());
    EXPECT_EQ(1, g_dataGrid->GetNumberFrozenCols());

    // The heading is a cell of the frozen row 0. Successive clicks go from ascending to descending
    // and then back to rowid order.
    ClickCell(g_dataGrid, 0, 1);
    Flush();
    EXPECT_EQ(std::vector<wxString>({"", "007", "7", "9", "10", "10", "x"}), Column(1));
    // The rowids prove the order of equal values: 007 (row 3) comes before 7 (row 4), and the two
    // 10s stay as rows 2 and 7.
    EXPECT_EQ(std::vector<wxString>({"6", "3", "4", "1", "2", "7", "5"}), Column(0));
    EXPECT_EQ(wxString(L"n \u25B2"), Heading(1));
    EXPECT_EQ("n", g_dataGrid->GetCellValue(0, 1));

    ClickCell(g_dataGrid, 0, 1);
    Flush();
    // Descending is the exact reverse, ties included: 7 now comes before 007, and NULL goes last.
    EXPECT_EQ(std::vector<wxString>({"x", "10", "10", "9", "7", "007", ""}), Column(1));
    EXPECT_EQ(wxString(L"n \u25BC"), Heading(1));

    ClickCell(g_dataGrid, 0, 1);
    Flush();
    EXPECT_EQ(std::vector<wxString>({"1", "2", "3", "4", "5", "6", "7"}), Column(0));
    EXPECT_EQ("n", Heading(1));

    // The text column compares bytes; the sort stays while the table is shown again.
    g_dataGrid->SortBy(2);
    // Sorting by the same column a second time turns the order to descending, as a second heading
    // click does.
    g_dataGrid->SortBy(2);
    EXPECT_EQ(std::vector<wxString>({"g", "f", "e", "d", "c", "b", "a"}), Column(2));
    // Changes 'a', which was last, to 'z'. Loading the table again must put that row first, which
    // shows both the new value and the kept sort.
    RunSql("UPDATE t SET s = 'z' WHERE rowid = 1");
    g_dataGrid->LoadTable("t");
    EXPECT_EQ(std::vector<wxString>({"z", "g", "f", "e", "d", "c", "b"}), Column(2));
}

TEST_F(LargeTables, TheFilterLineKeepsTheRowsThatMatch)
{
    OpenVersion2("CREATE TABLE people(name VARCHAR(20), age INTEGER);"
                 "INSERT INTO people VALUES('Ann','9');INSERT INTO people VALUES('bob','10');"
                 "INSERT INTO people VALUES('Robert','007');INSERT INTO people VALUES('Eve',NULL);");
    m_frame->Raise();
    SelectTable("people");

    // Plain text matches any part of a value in either letter case: OB finds bob and Robert.
    TypeFilter("OB", WXK_RETURN);
    EXPECT_EQ(std::vector<wxString>({"bob", "Robert"}), Column(1));
    EXPECT_EQ("rows 1-2 of 2 matching", CountLine());

    // Applied once the typing pauses; the comparison is the engine's, by value.
    g_filterLine->SetValue("");
    // By value 9 and 10 pass, 007 counts as 7 and fails, and NULL does not match. Compared as
    // text, '10' would come before '8' and bob would be lost.
    TypeFilter("age > 8", 0);
    const std::vector<wxString> olderThanEight = {"Ann", "bob"};
    // Polls for up to 100 rounds of 10 ms, since no key ends the typing; the check after the loop
    // reports a filter that never applied.
    for (int i = 0; i < 100 && Column(1) != olderThanEight; ++i) {
        wxMilliSleep(10);
        Flush();
    }
    EXPECT_EQ(olderThanEight, Column(1));

    TypeFilter("", WXK_ESCAPE);
    EXPECT_EQ("", g_filterLine->GetValue());
    EXPECT_EQ(4u, Column(1).size());
    EXPECT_EQ("rows 1-4 of 4", CountLine());

    // In plain SQL a comparison with NULL matches no row; the filter line takes this as a search
    // for missing values and finds Eve.
    g_dataGrid->SetFilter("age = null");
    EXPECT_EQ(std::vector<wxString>({"Eve"}), Column(1));
    g_dataGrid->SetFilter("name: zz");
    // Only the heading row is left.
    EXPECT_EQ(1, g_dataGrid->GetNumberRows());
    EXPECT_EQ("no matching rows", CountLine());
    // Another table forgets the filter.
    RunSql("CREATE TABLE other(x)");
    SelectTable("other");
    EXPECT_EQ("", g_filterLine->GetValue());
    SelectTable("people");
    EXPECT_EQ(4u, Column(1).size());
}

TEST_F(LargeTables, MoreRowsComeAfterThoseShownWithoutReadingThemAgain)
{
    // Each v is ten times its rowid, so a value tells which row it came from: 2000 is row 200.
    OpenVersion3("CREATE TABLE t(v INTEGER);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)"
                 " INSERT INTO t SELECT i * 10 FROM n;");
    m_frame->Raise();
    SelectTable("t");
    // One heading, 100 data rows and the "more..." row, which therefore stands at index 101.
    ASSERT_EQ(102, g_dataGrid->GetNumberRows());
    WaitForCount();
    EXPECT_EQ("rows 1-100 of 250", CountLine());

    // Another program changes a row shown: more rows leave it as it was read.
    MakeVersion3Database(m_path, "UPDATE t SET v = -1 WHERE rowid = 5");
    wxUIActionSimulator input;
    // Points at the "more..." row, and waits for the move to arrive before the double click so
    // that the click lands there.
    input.MouseMove(CellOnScreen(g_dataGrid, 101, 0));
    WaitForInput();
    input.MouseDblClick();
    WaitForInput();
    Flush();
    ASSERT_EQ(202, g_dataGrid->GetNumberRows());
    // The file now holds -1 here; 50 shows that the rows already on screen were not read again.
    EXPECT_EQ("50", g_dataGrid->GetCellValue(5, 1));
    EXPECT_EQ("101", g_dataGrid->GetCellValue(101, 0));
    EXPECT_EQ("2000", g_dataGrid->GetCellValue(200, 1));
    EXPECT_EQ("more...", g_dataGrid->GetCellValue(201, 0));
    EXPECT_EQ("rows 1-200 of 250", CountLine());
    EXPECT_TRUE(g_dataGrid->ShowMoreRows());
    // The last 50 rows complete the table: one heading and 250 rows, with no "more..." row, so the
    // next request has nothing to add and returns false.
    EXPECT_EQ(251, g_dataGrid->GetNumberRows());
    EXPECT_EQ("2500", g_dataGrid->GetCellValue(250, 1));
    EXPECT_FALSE(g_dataGrid->ShowMoreRows());

    // Sorted by a column, the next rows go on in that order.
    g_dataGrid->SortBy(1);
    g_dataGrid->SortBy(1);
    // Sorting went back to a first batch, so there are rows to add again. In descending order row
    // 100 is 2500 - 99 * 10 = 1510, and the added batch must go on at 1500 without a gap or a
    // repeat.
    ASSERT_TRUE(g_dataGrid->ShowMoreRows());
    EXPECT_EQ("2500", g_dataGrid->GetCellValue(1, 1));
    EXPECT_EQ("1510", g_dataGrid->GetCellValue(100, 1));
    EXPECT_EQ("1500", g_dataGrid->GetCellValue(101, 1));
    EXPECT_EQ("510", g_dataGrid->GetCellValue(200, 1));
}

// A count that takes long gives way to what the window runs meanwhile, and goes on after.
TEST_F(LargeTables, CountingLeavesTheWindowFree)
{
    OpenVersion3("CREATE TABLE t(x)");
    // The first 100 rows come at once, but counting half a billion takes far longer than this
    // test, so the count is sure to be running below.
    RunSql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500000000) SELECT i FROM n");
    ASSERT_EQ(102, g_dataGrid->GetNumberRows());
    Flush();
    wxMilliSleep(100);
    ASSERT_EQ("rows 1-100, counting...", CountLine());
    // Uses the same connection as the running count, so the query succeeds only if the count steps
    // aside for it.
    dbResult result(g_connection);
    EXPECT_TRUE(result.Query("SELECT count(*) FROM t")) << result.GetError();
    Flush();
    // The count must have survived the interruption, neither ended nor shown as finished.
    EXPECT_EQ("rows 1-100, counting...", CountLine());
    // Showing something else ends the count.
    SelectTable("t");
    // t is empty, so any other text would be left over from the abandoned count.
    EXPECT_EQ("no rows", CountLine());
}

TEST_F(LargeTables, CopyTakesTheStoredValues)
{
    // Holds what a copy could spoil: letters outside ASCII, a CRLF, quotes, a tab and a double
    // space.
    const wxString value = wxString::FromUTF8("Zürich\r\n\"Straße\"\t\xE2\x9C\x93  end");
    OpenVersion2("CREATE TABLE t(a VARCHAR(40), b INTEGER); INSERT INTO t VALUES('x', NULL);");
    ASSERT_TRUE(dbResult(g_connection).Query("INSERT INTO t VALUES(" + QuoteSqlText(value) + ", '007')"));
    m_frame->Raise();
    SelectTable("t");
    // A single cell is copied bare, without the quoting that whole rows get below.
    ClickCell(g_dataGrid, 2, 1);
    g_dataGrid->SetFocus();
    wxUIActionSimulator input;
    input.Char('c', wxMOD_CONTROL);
    WaitForInput();
    EXPECT_EQ(value, ClipboardText());

    // Whole rows from the rowid column: each value as stored, NULL as nothing.
    g_dataGrid->SelectAll();
    g_dataGrid->SetGridCursor(1, 0);
    // Tabs part the fields and a newline ends each row. The value with a tab, quotes and line
    // break is quoted with its quotes doubled; 007 keeps its zeros, and the NULL leaves nothing
    // after its tab.
    EXPECT_EQ(wxString::FromUTF8("1\tx\t\n2\t\"Zürich\r\n\"\"Straße\"\"\t\xE2\x9C\x93  end\"\t007\n"),
              g_dataGrid->SelectionText());

    g_dataGrid->SelectRow(2);
    ASSERT_TRUE(g_dataGrid->CopyAsInsert());
    const wxString insert = ClipboardText();
    EXPECT_EQ("INSERT INTO \"t\" ( \"a\",\"b\" ) VALUES ( " + QuoteSqlText(value) + ",'007' );\n", insert);
    // Replaces the row by running the copied statement, so the text on the clipboard must be valid
    // SQL that restores the value exactly.
    RunSql("DELETE FROM t WHERE rowid = 2;" + insert);
    EXPECT_EQ(std::vector<wxString>({"x", value}), Column(1));
}

TEST_F(LargeTables, ExportWritesCsvThatReadsBackValueForValue)
{
    // Column a cycles through NULL, an empty text, a real number and a text with the delimiter:
    // row 2 gives 3.0, row 3 gives x;3. Each b holds a line break, a quote, a semicolon and a
    // non-ASCII letter, so every row needs quoting.
    OpenVersion3("CREATE TABLE t(id INTEGER PRIMARY KEY, a, b TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                 " INSERT INTO t SELECT i, CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN i * 1.5"
                 " ELSE 'x;' || i END, 'line ' || i || char(10) || '\"ü\";' FROM n;");
    SelectTable("t");
    // The export runs its own SQL made from the view, so it covers all 100,000 rows and not just
    // those loaded in the grid.
    const dbDataView view = g_dataGrid->CurrentView();
    const std::string csv = m_dir.File("t.csv");
    ASSERT_TRUE(ExportWithProgress(m_frame, ExportSql(view), CountSql(view), dbText(csv), {OutputMode::Csv, ';'}))
        << g_messagesText->GetValue();
    EXPECT_EQ("Exported 100,000 rows to " + dbText(csv) + ".", g_messagesText->GetValue());

    // Python's csv module reads it back: the heading, then every row as SQLite stores it.
    const std::string script = m_dir.File("check.py");
    // CSV cannot tell NULL from an empty text here, so the script turns None into ''. zip stops at
    // the shorter list, which is why the row count is printed as well as the first mismatches.
    WriteFile(script,
              "import csv, sqlite3, sys\n"
              "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter=';'))\n"
              "db = sqlite3.connect(sys.argv[2])\n"
              "want = [['id', 'a', 'b']] + [['' if v is None else str(v) for v in r]\n"
              "    for r in db.execute('SELECT id, a, b FROM t ORDER BY rowid')]\n"
              "bad = [i for i, (x, y) in enumerate(zip(rows, want)) if x != y]\n"
              "print(len(rows), bad[:3])\n");
    FILE* python = popen(("python3 " + script + " " + csv + " " + m_path).c_str(), "r");
    ASSERT_NE(nullptr, python);
    char line[200] = {};
    // The outcome is kept and asserted only after pclose, so that the pipe is closed and the
    // script's exit status checked even when it printed nothing.
    const bool read = fgets(line, sizeof line, python) != nullptr;
    EXPECT_EQ(0, pclose(python));
    ASSERT_TRUE(read);
    // The heading and 100,000 rows, with an empty list of mismatches.
    EXPECT_STREQ("100001 []\n", line);
}

} // namespace
