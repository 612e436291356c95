// Find in cells, the text Copy makes, and exports that are whole or not there.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "cli/output.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/cell_copy.h"
#include "grid/find_cells.h"
#include "grid/row_export.h"
#include "test_support.h"

TEST(FindCell, GoesOnFromTheCursorAndRoundPastTheEnd)
{
    // Row 0 is the heading; it holds the word too and is never found.
    const std::vector<std::vector<wxString>> cells = {
        {"Apple", "apple"}, {"pear", "Apple pie"}, {"plum", "x"}, {"crab apple", "y"}};
    // FindCell reads its cells through this callback. The indices are the grid's own, row first,
    // so row 0 reaches the heading as well and it is up to the search to pass over it.
    auto value = [&](int row, int col) { return cells[row][col]; };
    auto find = [&](int row, int col, const char* text, bool forward, bool matchCase) {
        // The 4 counts the heading row, so the rows that can be found are 1 to 3. The position
        // handed in is where the cursor stands; the search begins at the cell after it, or before
        // it when going backwards.
        const dbCellPosition at = FindCell(4, 2, value, {row, col}, text, forward, matchCase);
        return std::make_pair(at.m_row, at.m_col);
    };
    // The heading's "apple" at (0, 1) comes first in reading order and is skipped, as is "pear" at
    // (1, 0), so "Apple pie" is the first hit.
    EXPECT_EQ(std::make_pair(1, 1), find(0, 0, "apple", true, false));
    EXPECT_EQ(std::make_pair(3, 0), find(1, 1, "apple", true, false));
    EXPECT_EQ(std::make_pair(1, 1), find(3, 0, "apple", true, false));  // round past the end
    // Backwards from (1, 1) the search passes "pear", jumps over the heading to "y" at (3, 1) and
    // then meets "crab apple".
    EXPECT_EQ(std::make_pair(3, 0), find(1, 1, "apple", false, false)); // backwards, round past the start
    EXPECT_EQ(std::make_pair(3, 0), find(1, 1, "apple", true, true));
    // On its way round, the search passes the heading's "Apple" at (0, 0), which would match even
    // in case, and still has to give row 1.
    EXPECT_EQ(std::make_pair(1, 1), find(3, 0, "Apple", true, true));
    EXPECT_EQ(std::make_pair(1, 1), find(1, 1, "pie", true, false));    // the only one: found again
    EXPECT_EQ(std::make_pair(-1, -1), find(1, 1, "kiwi", true, false));
    // An empty text is contained in every string, so without a rule of its own it would match the
    // next cell; it has to give (-1, -1), the same answer as a text that is nowhere.
    EXPECT_EQ(std::make_pair(-1, -1), find(1, 1, "", true, false));
}

// Each text differs from its cell in the case of at least one letter outside ASCII, so folding
// only A to Z would find none of them.
TEST(FindCell, WithoutMatchingCaseFindsTheLettersOfEveryScript)
{
    const std::vector<wxString> cells = {"", wxString::FromUTF8("Москва"), wxString::FromUTF8("ÉTÉ à Zürich")};
    auto value = [&](int row, int) { return cells[row]; };
    for (const char* text : {"москва", "été", "ZÜRICH"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(-1, FindCell(3, 1, value, {0, 0}, wxString::FromUTF8(text), true, false).m_row);
        // The same search with case matched must fail, which shows that the hit above came from
        // folding and not from an equal spelling.
        EXPECT_EQ(-1, FindCell(3, 1, value, {0, 0}, wxString::FromUTF8(text), true, true).m_row);
    }
}

TEST(CellCopy, ValuesGoOutAsStoredAndRowsStayApart)
{
    const wxString multiLine = wxString::FromUTF8("Zürich\n\"Straße\"\tø");
    // One cell alone is copied raw: no quotes around it, no doubling and no line break added,
    // although it holds a tab, a quote and a line break.
    EXPECT_EQ(multiLine, TabSeparatedText({{multiLine}}));
    EXPECT_EQ("", TabSeparatedText({{std::nullopt}}));
    // With several cells the same value is quoted and its quotes doubled, so its tab and line
    // break can't be taken for the end of a cell or row. Each row ends in a line break, the last
    // one too. NULL and the empty text both come out as nothing, so the second row is "2", two
    // tabs and the break.
    EXPECT_EQ(wxString::FromUTF8("1\t\"Zürich\n\"\"Straße\"\"\tø\"\t\n2\t\t\n"),
              TabSeparatedText({{wxString("1"), multiLine, std::nullopt}, {wxString("2"), wxString(""), std::nullopt}}));
}

TEST(RowWriter, CsvQuotesWhatHoldsTheSeparatorAQuoteOrALineBreak)
{
    for (const char separator : {',', ';', '\t'}) {
        SCOPED_TRACE(separator);
        std::ostringstream out;
        dbRowWriter writer(out, OutputMode::Csv, separator);
        writer.Begin({"a", "b c"});
        const std::string withSeparator = std::string("x") + separator + "y";
        writer.Row({withSeparator.c_str(), "say \"hi\""});
        // NULL is written as nothing and the empty text as a pair of quotes, which keeps the two
        // apart in the file.
        writer.Row({nullptr, ""});
        // This value holds both a comma and a semicolon, so it is quoted under either separator
        // and left bare only when the tab separates.
        writer.Row({"line\nbreak", "plain,;"});
        writer.End();
        const std::string s(1, separator);
        // Records end in CR LF whatever the separator, while the lone LF inside a value is kept as
        // it is. A blank, as in "b c", is no reason for quotes.
        EXPECT_EQ("a" + s + "b c\r\n\"" + withSeparator + "\"" + s + "\"say \"\"hi\"\"\"\r\n" + s + "\"\"\r\n"
                      + "\"line\nbreak\"" + s + (separator == '\t' ? "plain,;" : "\"plain,;\"") + "\r\n",
                  out.str());
    }
}

namespace {

class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_database = m_dir.File("rows.db");
        // Gives 2000 rows, from (1, 'v1') to (2000, 'v2000').
        MakeVersion3Database(m_database,
                             "CREATE TABLE t(a, b);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                             " INSERT INTO t SELECT i, 'v' || i FROM n;");
        m_connection.reset(new dbConnection(m_database));
        // When this fails, GoogleTest doesn't run the test body, which uses the connection without
        // checking it.
        ASSERT_TRUE(m_connection->IsOpen());
    }

    // What the folder holds besides the database.
    std::vector<std::string> OtherFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            if (entry.path().filename() != "rows.db")
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Members are destroyed in reverse order, so the folder must stay declared before the
    // connection: the database is closed first and its folder removed after that.
    ScratchDir m_dir;
    std::string m_database;
    std::unique_ptr<dbConnection> m_connection;
};

} // namespace

TEST_F(Export, TheFileIsWholeWithItsPermissionsOrLeftAsItWas)
{
    const std::string path = m_dir.File("out.json");
    dbExportProgress progress;
    wxString error;
    // The second statement counts the rows for progress.m_total; the tests that pass an empty one
    // do without a total.
    ASSERT_TRUE(ExportRows(m_connection.get(), "SELECT * FROM t WHERE a <= 2", "SELECT count(*) FROM t WHERE a <= 2",
                           path, {OutputMode::Json, ','}, progress, error))
        << error;
    EXPECT_EQ("[\n{\"a\": \"1\", \"b\": \"v1\"},\n{\"a\": \"2\", \"b\": \"v2\"}\n]\n", ReadFile(path));
    EXPECT_EQ(2, progress.m_total);
    EXPECT_EQ(2, progress.m_rows);
    struct stat status;
    // Must hold before the mode is looked at, as stat fills the structure only when it succeeds.
    // The check after it relies on a umask that lets the group read new files.
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_NE(0u, status.st_mode & S_IRGRP) << "a new file's usual permissions, not a temporary file's";

    // A cancelled export, and one that fails, leave the file as it was and nothing beside it.
    dbExportProgress cancelled;
    // Set before the export starts. The path is the file written above, so its old content can
    // show whether a stopped export touched it.
    cancelled.m_cancel = true;
    EXPECT_FALSE(ExportRows(m_connection.get(), "SELECT * FROM t", "", path, {}, cancelled, error));
    EXPECT_EQ("cancelled", error);
    dbExportProgress failing;
    EXPECT_FALSE(ExportRows(m_connection.get(), "SELECT * FROM missing", "", path, {}, failing, error));
    EXPECT_NE(wxString::npos, error.find("missing"));
    // Both failed exports have run by now, so a partial or temporary file left by either would be
    // listed here.
    EXPECT_EQ(std::vector<std::string>({"out.json"}), OtherFiles());
    EXPECT_EQ("[\n{\"a\": \"1\", \"b\": \"v1\"},\n{\"a\": \"2\", \"b\": \"v2\"}\n]\n", ReadFile(path));
    EXPECT_FALSE(ExportRows(m_connection.get(), "SELECT 1", "", m_dir.File("no-folder/out.csv"), {}, failing, error));
}

TEST_F(Export, ResultsWithoutRowsStillHaveTheirHeading)
{
    const std::string path = m_dir.File("out.csv");
    dbExportProgress progress;
    wxString error;
    // WHERE 0 lets no row through, so the heading has to come from the statement's columns and not
    // from a first row. The name x,y is quoted by the same rule as a value.
    ASSERT_TRUE(ExportRows(m_connection.get(), "SELECT a, b AS \"x,y\" FROM t WHERE 0", "", path,
                           {OutputMode::Csv, ','}, progress, error))
        << error;
    EXPECT_EQ("a,\"x,y\"\r\n", ReadFile(path));
}

TEST_F(Export, ABlobGoesOutAsItsHexLiteral)
{
    // Zero bytes and bytes that are no text stay whole.
    ASSERT_TRUE(dbResult(m_connection.get()).Query("CREATE TABLE b(v); INSERT INTO b VALUES(X'00FF0041'), (X''), (NULL)"));
    // The empty blob and NULL must stay distinct: in CSV X'' against an empty line, in JSON the
    // string "X''" against null.
    const struct {
        OutputMode mode;
        const char* expected;
    } cases[] = {
        {OutputMode::Csv, "v\r\nX'00FF0041'\r\nX''\r\n\r\n"},
        {OutputMode::Json, "[\n{\"v\": \"X'00FF0041'\"},\n{\"v\": \"X''\"},\n{\"v\": null}\n]\n"},
    };
    for (const auto& c : cases) {
        // Both formats go to the same path, so the second export also has to replace a file that
        // is there already.
        const std::string path = m_dir.File("blobs.out");
        dbExportProgress progress;
        wxString error;
        ASSERT_TRUE(ExportRows(m_connection.get(), "SELECT v FROM b ORDER BY rowid", "", path, {c.mode, ','},
                               progress, error))
            << error;
        EXPECT_EQ(c.expected, ReadFile(path));
    }
}
