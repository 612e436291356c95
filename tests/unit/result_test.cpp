/*
 * Runs SQL text through dbResult against a real SQLite 3 file and compares the rows, column names,
 * errors and change counts it hands back. The fixture builds a new database with a filled and an
 * empty table for each test and opens one connection to it, which the dbResult objects borrow as a
 * raw pointer. The usual path is Query first, then the getters, which describe the latest call.
 * Several tests reuse one object for many calls, so they also show that nothing of an earlier
 * result, error or count is left over.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "test_support.h"

namespace {

class ResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeVersion3Database(m_dir.File("r.db"),
                             "CREATE TABLE t(name text, qty integer);"
                             "INSERT INTO t VALUES('apple', 3), ('pear', NULL), ('', 5), ('100%', 1);"
                             "CREATE TABLE empty(a, b);");
        m_connection.reset(new dbConnection(m_dir.File("r.db")));
        ASSERT_TRUE(m_connection->IsOpen());
    }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its file. Keep the two in this order.
    ScratchDir m_dir;
    std::unique_ptr<dbConnection> m_connection;
};

} // namespace

TEST_F(ResultTest, RowsComeWithTheirHeaderAndNulls)
{
    dbResult result(m_connection.get());
    ASSERT_TRUE(result.Query("SELECT name, qty FROM t ORDER BY rowid"));
    // The header is not counted as a row: four rows were inserted and four are reported, with the
    // names read through GetColumnName.
    ASSERT_EQ(4, result.GetRowCount());
    ASSERT_EQ(2, result.GetColumnCount());
    EXPECT_STREQ("name", result.GetColumnName(0));
    EXPECT_STREQ("qty", result.GetColumnName(1));
    EXPECT_STREQ("apple", result.GetCell(0, 0));
    EXPECT_STREQ("3", result.GetCell(0, 1));
    EXPECT_EQ(nullptr, result.GetCell(1, 1));  // NULL
    EXPECT_STREQ("", result.GetCell(2, 0));    // empty text
    EXPECT_TRUE(result.GetError().empty());
}

TEST_F(ResultTest, NoRowsMeansNoColumnsEither)
{
    dbResult result(m_connection.get());
    // The first text selects from a table with two columns and still reports none, because the
    // column names only come along with a row. The empty text counts as success too.
    const char* texts[] = {"SELECT * FROM empty", "UPDATE t SET qty = qty WHERE 0", "CREATE TABLE x(a)", ""};
    for (const char* sql : texts) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(result.Query(sql));
        EXPECT_EQ(0, result.GetRowCount());
        EXPECT_EQ(0, result.GetColumnCount());
    }
}

TEST_F(ResultTest, SeveralStatementsRunInOrderIntoOneTable)
{
    dbResult result(m_connection.get());
    // The INSERT gives no rows, and both SELECTs have two columns, so their rows are joined: row 0
    // is 1, 2 and row 1 is x, y.
    ASSERT_TRUE(result.Query("INSERT INTO empty VALUES(1, 2); SELECT a, b FROM empty; SELECT 'x', 'y'"));
    ASSERT_EQ(2, result.GetRowCount());
    EXPECT_STREQ("1", result.GetCell(0, 0));
    EXPECT_STREQ("y", result.GetCell(1, 1));

    // The table holds one row by now, so the first SELECT yields one column and the second two.
    // The mismatch fails the call and also throws away the row already read.
    EXPECT_FALSE(result.Query("SELECT a FROM empty; SELECT a, b FROM empty"));
    EXPECT_EQ("sqlite_get_table() called with two or more incompatible queries", result.GetError());
    EXPECT_EQ(0, result.GetRowCount());
    EXPECT_EQ(0, result.GetColumnCount());

    // A failing statement stops the text; the ones before it stay done.
    EXPECT_FALSE(result.Query("INSERT INTO empty VALUES(3, 4); INSERT INTO nowhere VALUES(1)"));
    EXPECT_EQ("no such table: nowhere", result.GetError());
    ASSERT_TRUE(result.Query("SELECT count(*) FROM empty"));
    // The two rows are (1, 2) from the first text and (3, 4), whose INSERT ran before the
    // statement that failed.
    EXPECT_STREQ("2", result.GetCell(0, 0));
    EXPECT_TRUE(result.GetError().empty());
}

TEST_F(ResultTest, ChangesCountEveryStatementOfTheText)
{
    dbResult result(m_connection.get());
    // The quantities are 3, NULL, 5 and 1, so three of the four rows match.
    ASSERT_TRUE(result.Query("UPDATE t SET qty = 0 WHERE qty IS NOT NULL"));
    EXPECT_EQ(3, result.GetChanges());
    ASSERT_TRUE(result.Query("SELECT * FROM t"));
    // A SELECT brings the count to 0 instead of leaving the 3 of the call before.
    EXPECT_EQ(0, result.GetChanges());
    ASSERT_TRUE(result.Query("DELETE FROM t WHERE name = 'pear'; INSERT INTO t VALUES('fig', 1); CREATE TABLE z(a)"));
    // One row deleted plus one inserted; the CREATE TABLE adds nothing.
    EXPECT_EQ(2, result.GetChanges());
}

TEST_F(ResultTest, PercentSignsReachTheEngine)
{
    dbResult result(m_connection.get());
    // After the C++ escapes the engine sees LIKE '%0\%' ESCAPE '\', a 0 followed by a literal
    // percent sign at the end. Were the text used as a printf format, the percent signs would be
    // lost.
    ASSERT_TRUE(result.Query("SELECT name FROM t WHERE name LIKE '%0\\%' ESCAPE '\\'"));
    ASSERT_EQ(1, result.GetRowCount());
    EXPECT_STREQ("100%", result.GetCell(0, 0));
}

TEST_F(ResultTest, RowCapStopsReading)
{
    struct Case {
        int cap;
        int rows;
        bool more;
    };
    // Reaching the cap does not by itself mean that more rows exist: 4 of 4 gives false. A cap of
    // 0 keeps no row but still tells that there are some.
    const Case cases[] = {{2, 2, true}, {4, 4, false}, {10, 4, false}, {0, 0, true}};
    dbResult result(m_connection.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        ASSERT_TRUE(result.Query("SELECT * FROM t", c.cap));
        EXPECT_EQ(c.rows, result.GetRowCount());
        EXPECT_EQ(c.more, result.HasMoreRows());
    }
    // A statement that writes still runs to its end beyond the cap.
    ASSERT_TRUE(result.Query("UPDATE t SET qty = 9 RETURNING qty", 1));
    EXPECT_EQ(1, result.GetRowCount());
    ASSERT_TRUE(result.Query("SELECT count(*) FROM t WHERE qty = 9"));
    EXPECT_STREQ("4", result.GetCell(0, 0));
}

TEST_F(ResultTest, BytesThatAreNotUtf8SurviveARoundTrip)
{
    // The byte E9 on its own is not valid UTF-8. hex() below shows what was stored: 63 61 66 for
    // "caf", then E9 unchanged.
    ASSERT_TRUE(dbResult(m_connection.get()).Query(dbText("INSERT INTO t VALUES('caf\xE9', 1)")));
    dbResult result(m_connection.get());
    ASSERT_TRUE(result.Query(dbText("SELECT hex(name) FROM t WHERE name = 'caf\xE9'")));
    ASSERT_EQ(1, result.GetRowCount());
    EXPECT_STREQ("636166E9", result.GetCell(0, 0));
}

TEST_F(ResultTest, CellsKeepTheirZeroBytesAndABlobKeepsItsBytesInAnyEncoding)
{
    m_connection->SetEncoding(NamedEncoding("WINDOWS-1251"));
    dbResult result(m_connection.get());
    ASSERT_TRUE(result.Query("SELECT X'00E9', CAST(X'E900E9' AS TEXT), NULL, ''"));
    ASSERT_EQ(1, result.GetRowCount());
    // In WINDOWS-1251 the byte E9 is a letter that takes two bytes in UTF-8, so the text E9 00 E9
    // comes back as 2 + 1 + 2 = 5 bytes, while the blob keeps its 2.
    const struct {
        std::string bytes;
        bool blob;
    } cells[] = {{std::string("\0\xE9", 2), true}, {std::string("й\0й", 5), false}, {"", false}, {"", false}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        // The length has to come from GetCellLength, since a C string would end at the first zero
        // byte. NULL and empty text both give length 0 here; only the null pointer tells them
        // apart.
        EXPECT_EQ(cells[c].bytes, std::string(result.GetCell(0, c) ? result.GetCell(0, c) : "", result.GetCellLength(0, c)));
        EXPECT_EQ(cells[c].blob, result.IsBlobCell(0, c));
    }
    EXPECT_EQ(nullptr, result.GetCell(0, 2));
}
