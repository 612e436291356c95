// The statements the Data page builds: filters, sort orders, pages and counts.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/result.h"
#include "grid/data_filter.h"
#include "grid/data_query.h"
#include "grid/row_count_text.h"
#include "test_support.h"

namespace {

// The names are chosen for their spelling: "Age" is typed as "age" in the filters to show that
// case doesn't matter, and the last one holds both kinds of quote and a blank, so it must be
// quoted and its double quotes doubled.
const std::vector<wxString> kColumns = {"rowid", "name", "Age", "it's \"x\""};

} // namespace

TEST(DataFilter, TextBecomesAConditionOnTheNamedColumnOrOnEvery)
{
    // GLOB tells upper from lower case, so each letter becomes a set of both: "Bo" gives [bB][oO].
    // The wildcards *, ? and [ are put in brackets to stand for themselves, while % and _ mean
    // nothing to GLOB. After a comparison operator a number stays bare, other text becomes a
    // string literal, and NULL turns = into IS NULL and != into IS NOT NULL.
    const struct {
        const char* filter;
        const char* condition;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"ab", "(\"name\" GLOB '*[aA][bB]*' OR \"Age\" GLOB '*[aA][bB]*' OR \"it's \"\"x\"\"\" GLOB '*[aA][bB]*')"},
        {"name: Bo", "\"name\" GLOB '*[bB][oO]*'"},
        {"NAME:", "\"name\" GLOB '**'"},
        {"age > 10", "\"Age\" > 10"},
        {"age>=-2.5e3", "\"Age\" >= -2.5e3"},
        {"age != 7", "\"Age\" <> 7"},
        {"age <> x", "\"Age\" <> 'x'"},
        {"name = O'Brien", "\"name\" = 'O''Brien'"},
        {"name = 'Ann Lee'", "\"name\" = 'Ann Lee'"},
        {"name = NULL", "\"name\" IS NULL"},
        {"name != null", "\"name\" IS NOT NULL"},
        {"rowid < 5", "rowid < 5"},
        {"\"it's \"\"x\"\"\": 1", "\"it's \"\"x\"\"\" GLOB '*1*'"},
        // A name that is no column, or an operator without a value: a text to look for.
        {"city: x", "(\"name\" GLOB '*[cC][iI][tT][yY]: [xX]*' OR \"Age\" GLOB '*[cC][iI][tT][yY]: [xX]*' OR "
                    "\"it's \"\"x\"\"\" GLOB '*[cC][iI][tT][yY]: [xX]*')"},
        {"age >", "(\"name\" GLOB '*[aA][gG][eE] >*' OR \"Age\" GLOB '*[aA][gG][eE] >*' OR "
                  "\"it's \"\"x\"\"\" GLOB '*[aA][gG][eE] >*')"},
        // Quotes and the pattern's own special characters stay what they are.
        {"name: 1'; DROP TABLE t; --", "\"name\" GLOB '*1''; [dD][rR][oO][pP] [tT][aA][bB][lL][eE] [tT]; --*'"},
        {"name: *?[]%_", "\"name\" GLOB '*[*][?][[]]%_*'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // The last argument says which name is the rowid. That one is written without quotes and
        // can be compared by name, but a search over every column leaves it out.
        EXPECT_EQ(c.condition, FilterCondition(c.filter, kColumns, "rowid"));
    }
    // Without a rowid column every column is searched.
    EXPECT_EQ("(\"a\" GLOB '*1*')", FilterCondition("1", {"a"}, ""));
}

// Each call gives the order that follows for the column passed in: ascending, descending, then
// column -1, which stands for the stored order.
TEST(DataQuery, SortCyclesAscendingDescendingStored)
{
    dbSortOrder order;
    order = NextSortOrder(order, 2);
    EXPECT_EQ(2, order.m_column);
    EXPECT_FALSE(order.m_descending);
    order = NextSortOrder(order, 2);
    EXPECT_TRUE(order.m_descending);
    order = NextSortOrder(order, 2);
    EXPECT_EQ(-1, order.m_column);
    // Another column starts again at ascending; it doesn't take over the step the previous column
    // had reached.
    order = NextSortOrder(NextSortOrder(order, 2), 3);
    EXPECT_EQ((dbSortOrder{3, false}), order);
}

TEST(DataQuery, PagesGoOnByRowidWhereTheOrderAllowsElseByOffset)
{
    dbDataView table;
    table.m_table = "t";
    table.m_sql = "SELECT * FROM 't'";
    table.m_rowid = "rowid";
    // Column 1 of the page holds the rowid's own value, so sorting by it can go on by rowid: the
    // case {1, true} after rowid 90 becomes rowid < 90 and needs no OFFSET.
    table.m_rowidAlias = 1;
    // A table whose column takes the name rowid.
    dbDataView shadowed;
    shadowed.m_table = "sh";
    shadowed.m_sql = "SELECT * FROM 'sh'";
    // Here "rowid" would read the ordinary column, so the statements have to use another of
    // SQLite's names for the real one. No alias is set either, which is why sorting by column 1
    // gives ORDER BY 2, 1.
    shadowed.m_rowid = "_rowid_";
    // A view's rows have no rowid.
    dbDataView view;
    view.m_table = "v";
    view.m_sql = "SELECT * FROM 'v'";
    dbDataView query;
    // The comment at the end and the semicolon are there on purpose. Wrapped as a subquery, the
    // statement must lose the semicolon and have a line break before the closing parenthesis, or
    // the comment would swallow it.
    query.m_sql = "SELECT a, b FROM t -- the last\n;";
    // Sort columns count from 0 and ORDER BY from 1, so column 2 becomes ORDER BY 3. The rowid is
    // added as a second key in the same direction, which keeps rows with equal values in a fixed
    // order from one OFFSET page to the next. LIMIT is one more than the page size, 11 for 10; the
    // first page in stored order without a filter runs the view's own statement without a limit.
    const struct {
        dbDataView view;
        dbSortOrder sort;
        const char* condition;
        long long shown;
        const char* last;
        const char* sql;
    } cases[] = {
        {table, {}, "", 0, "", "SELECT rowid,* FROM 't'"},
        {table, {}, "", 100, "100", "SELECT rowid,* FROM \"t\" WHERE rowid > 100 ORDER BY rowid LIMIT 11"},
        {table, {}, "x > 1", 0, "", "SELECT rowid,* FROM \"t\" WHERE (x > 1) ORDER BY 1 LIMIT 11"},
        {table, {}, "x > 1", 10, "37", "SELECT rowid,* FROM \"t\" WHERE rowid > 37 AND (x > 1) ORDER BY rowid LIMIT 11"},
        {table, {2, false}, "", 0, "", "SELECT rowid,* FROM \"t\" ORDER BY 3, 1 LIMIT 11"},
        {table, {2, true}, "", 20, "5", "SELECT rowid,* FROM \"t\" ORDER BY 3 DESC, 1 DESC LIMIT 11 OFFSET 20"},
        {table, {0, true}, "", 0, "", "SELECT rowid,* FROM \"t\" ORDER BY 1 DESC LIMIT 11"},
        {table, {1, true}, "", 10, "90", "SELECT rowid,* FROM \"t\" WHERE rowid < 90 ORDER BY rowid DESC LIMIT 11"},
        // No rowid to go on from.
        {table, {}, "", 10, "", "SELECT rowid,* FROM \"t\" LIMIT 11 OFFSET 10"},
        {shadowed, {}, "", 0, "", "SELECT _rowid_,* FROM 'sh'"},
        {shadowed, {}, "", 10, "5", "SELECT _rowid_,* FROM \"sh\" WHERE _rowid_ > 5 ORDER BY _rowid_ LIMIT 11"},
        {shadowed, {1, false}, "", 0, "", "SELECT _rowid_,* FROM \"sh\" ORDER BY 2, 1 LIMIT 11"},
        {view, {}, "", 0, "", "SELECT * FROM 'v'"},
        {view, {}, "", 10, "", "SELECT * FROM \"v\" LIMIT 11 OFFSET 10"},
        {view, {0, true}, "x > 1", 0, "", "SELECT * FROM \"v\" WHERE (x > 1) ORDER BY 1 DESC LIMIT 11"},
        {query, {}, "", 0, "", "SELECT a, b FROM t -- the last\n;"},
        {query, {}, "", 10, "", "SELECT * FROM (\nSELECT a, b FROM t -- the last\n) LIMIT 11 OFFSET 10"},
        {query, {1, true}, "\"b\" > 2", 0, "",
         "SELECT * FROM (\nSELECT a, b FROM t -- the last\n) WHERE (\"b\" > 2) ORDER BY 2 DESC LIMIT 11"},
    };
    for (const auto& c : cases) {
        dbDataView view = c.view;
        view.m_sort = c.sort;
        view.m_condition = c.condition;
        SCOPED_TRACE(c.sql);
        // The 10 is the page size, c.shown the rows already loaded and c.last the rowid of the
        // last of them, empty when there is none.
        EXPECT_EQ(c.sql, PageSql(view, 10, c.shown, c.last));
    }
    table.m_condition = "x > 1";
    table.m_sort = {2, true};
    // The sort set above doesn't appear, as order makes no difference to a count; the condition
    // does.
    EXPECT_EQ("SELECT count(*) FROM \"t\" WHERE (x > 1)", CountSql(table));
    // An export leaves out the rowid column that a page puts first, so the same sort column 2 is
    // ORDER BY 2 here and 3 in a page. The rowid is no column of the result now, so the second key
    // names it instead of giving a number.
    EXPECT_EQ("SELECT * FROM \"t\" WHERE (x > 1) ORDER BY 2 DESC, rowid DESC", ExportSql(table));
    table.m_sort = {0, false};
    EXPECT_EQ("SELECT * FROM \"t\" WHERE (x > 1) ORDER BY rowid", ExportSql(table));
    shadowed.m_sort = {0, true};
    EXPECT_EQ("SELECT * FROM \"sh\" ORDER BY _rowid_ DESC", ExportSql(shadowed));
    // Without a rowid column nothing shifts: column 0 is the view's first column, ORDER BY 1, in
    // pages and exports alike.
    view.m_sort = {0, false};
    EXPECT_EQ("SELECT * FROM \"v\" ORDER BY 1", ExportSql(view));
    EXPECT_EQ("SELECT count(*) FROM (\nSELECT a, b FROM t -- the last\n)", CountSql(query));
    // With neither sort nor condition the query goes out exactly as typed, comment and semicolon
    // included; the sort set next is what makes wrapping necessary.
    EXPECT_EQ(query.m_sql, ExportSql(query));
    query.m_sort = {0, false};
    EXPECT_EQ("SELECT * FROM (\nSELECT a, b FROM t -- the last\n) ORDER BY 1", ExportSql(query));
}

// The statements run as built on both kinds of file, a version-2 file sorting and
// comparing a numeric column by the 2.8 rules.
TEST(DataQuery, StatementsRunOnBothKindsOfFile)
{
    ScratchDir dir;
    for (const bool version2 : {true, false}) {
        SCOPED_TRACE(version2 ? "version 2" : "version 3");
        const std::string path = dir.File(version2 ? "two.db" : "three.db");
        const std::string create = "CREATE TABLE t(n INTEGER, s VARCHAR(10));";
        // Only the version-3 file is made beforehand. For version 2 the path doesn't exist yet and
        // opening it creates the file, so its table is created below, through the connection.
        if (!version2)
            MakeVersion3Database(path, create);
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen());
        ASSERT_EQ(version2, connection.IsVersion2());
        dbResult setup(&connection);
        ASSERT_TRUE(setup.Query((version2 ? create : std::string()) +
                                "INSERT INTO t VALUES('9','a');INSERT INTO t VALUES('10','b');"
                                "INSERT INTO t VALUES('007','c');INSERT INTO t VALUES('x*','d');"))
            << setup.GetError();
        dbDataView view;
        view.m_table = "t";
        view.m_sql = "SELECT * FROM 't'";
        view.m_rowid = "rowid";
        view.m_sort = {1, false};
        // 'x*' is no number and sorts after the numbers in both versions, so the condition keeps
        // 9, 10 and 007.
        view.m_condition = FilterCondition("n < 20", {"rowid", "n", "s"}, "rowid");
        dbResult rows(&connection);
        ASSERT_TRUE(rows.Query(PageSql(view, 2, 0, ""))) << rows.GetError();
        // A page of 2 asks for 3 rows, and exactly three match.
        ASSERT_EQ(3, rows.GetRowCount());
        // Version 2 compares the stored texts as numbers; version 3 stores them as
        // integers under the INTEGER type.
        EXPECT_STREQ(version2 ? "007" : "7", rows.GetCell(0, 1));
        // The order 7, 9, 10 shows a comparison by number; as texts, "10" would come before "9".
        EXPECT_STREQ("9", rows.GetCell(1, 1));
        EXPECT_STREQ("10", rows.GetCell(2, 1));
        dbResult count(&connection);
        // The star is a character to look for, not a wildcard, so only 'x*' counts. Taken as a
        // pattern it would match all four rows.
        view.m_condition = FilterCondition("*", {"rowid", "n", "s"}, "rowid");
        ASSERT_TRUE(count.Query(CountSql(view))) << count.GetError();
        EXPECT_STREQ("1", count.GetCell(0, 0));
        dbResult more(&connection);
        view.m_condition.clear();
        view.m_sort = {};
        // Goes on after rowid 2, so of the four rows 3 and 4 are left, fewer than the 3 the
        // statement allows.
        ASSERT_TRUE(more.Query(PageSql(view, 2, 2, "2"))) << more.GetError();
        ASSERT_EQ(2, more.GetRowCount());
        EXPECT_STREQ("3", more.GetCell(0, 0));
    }
}

// The arguments are the rows shown, the total and whether a filter is on. A total of -1 reads as a
// count still running, and -2 leaves the total out altogether.
TEST(RowCountText, TellsTheRowsShownAndTheirCount)
{
    EXPECT_EQ("rows 1-100 of 52,341", RowCountText(100, 52341, false));
    EXPECT_EQ("rows 1-17 of 17 matching", RowCountText(17, 17, true));
    EXPECT_EQ("rows 1-100, counting...", RowCountText(100, -1, false));
    EXPECT_EQ("rows 1-1,000", RowCountText(1000, -2, false));
    EXPECT_EQ("no rows", RowCountText(0, 0, false));
    EXPECT_EQ("no matching rows", RowCountText(0, 0, true));
    // No rows shown is not the same as no rows: with a total of 250 the text must still give it.
    EXPECT_EQ("rows 0 of 250", RowCountText(0, 250, false));
    EXPECT_EQ("1,234,567,890", GroupedNumber(1234567890));
    EXPECT_EQ("999", GroupedNumber(999));
}
