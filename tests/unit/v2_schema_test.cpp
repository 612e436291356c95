// Where the 2.8 engine and SQLite 3 read a table definition differently: the rowid
// alias and the COLLATE names that choose text or numeric comparison.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "test_support.h"
#include "v2_test_image.h"

namespace {

std::vector<std::string> Cells(dbConnection& connection, const std::string& sql)
{
    dbResult result(&connection);
    std::vector<std::string> cells;
    if (!result.Query(dbText(sql)))
        return {"error: " + dbBytes(result.GetError())};
    for (int r = 0; r < result.GetRowCount(); ++r)
        for (int c = 0; c < result.GetColumnCount(); ++c)
            cells.push_back(result.GetCell(r, c) ? result.GetCell(r, c) : "NULL");
    return cells;
}

struct AliasCase {
    const char* name;
    const char* sql;
    std::vector<std::pair<int32_t, std::vector<std::string>>> rows;
    std::vector<std::string> shown;  // SELECT rowid, id, v
    bool readOnly;
};

TEST(V2Schema, RowidAliasAsTheFileHasIt)
{
    const AliasCase cases[] = {
        // 2.8 takes the first word of the type; SQLite 3 the whole type: the value is the rowid either way.
        {"alias to 2.8 only", "CREATE TABLE t(id INTEGER UNSIGNED PRIMARY KEY, v)",
         {{4, {kTestNull, "a"}}, {-2, {kTestNull, "b"}}}, {"-2", "-2", "b", "4", "4", "a"}, false},
        {"alias to both", "CREATE TABLE t(id integer, v, PRIMARY KEY(id))",
         {{9, {kTestNull, "a"}}}, {"9", "9", "a"}, false},
        // A quoted type is no alias to 2.8, which then stores the value apart from the rowid.
        {"no alias to 2.8, same value", "CREATE TABLE t(id \"integer\" PRIMARY KEY, v)",
         {{5, {"5", "a"}}}, {"5", "5", "a"}, false},
        {"no alias to 2.8, another value", "CREATE TABLE t(id \"integer\" PRIMARY KEY, v)",
         {{5, {"7", "a"}}}, {"5", "7", "a"}, false},
    };
    for (const AliasCase& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchDir dir;
        const std::string path = dir.File("alias.db");
        WriteFile(path, MakeTestImage({{test.sql, "t", test.rows}}));
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
        EXPECT_EQ(test.shown, Cells(connection, "SELECT rowid, id, v FROM t ORDER BY rowid"));
        EXPECT_EQ(test.readOnly, connection.IsReadOnly()) << dbBytes(connection.GetWarnings());
    }
}

TEST(V2Schema, CollateNamesCompareAsThe28EngineDid)
{
    ScratchDir dir;
    const std::string path = dir.File("collate.db");
    // TEXT and NUMERIC are the names in use; any other name is text or numeric by
    // the letters it holds (varchar: text; whatever: numeric).
    WriteFile(path, MakeTestImage({{"CREATE TABLE c(n text COLLATE numeric, t COLLATE text, v COLLATE varchar, w COLLATE whatever)", "c",
                                    {{1, {"10", "10", "10", "10"}}, {2, {"9", "9", "9", "9"}}, {3, {"abc", "abc", "abc", "abc"}},
                                     {4, {"-1.5", "-1.5", "-1.5", "-1.5"}}, {5, {"1e2", "1e2", "1e2", "1e2"}}}}}));
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    const std::vector<std::string> numeric = {"-1.5", "9", "10", "1e2", "abc"};
    const std::vector<std::string> text = {"-1.5", "10", "1e2", "9", "abc"};
    EXPECT_EQ(numeric, Cells(connection, "SELECT n FROM c ORDER BY n"));
    EXPECT_EQ(text, Cells(connection, "SELECT t FROM c ORDER BY t"));
    EXPECT_EQ(text, Cells(connection, "SELECT v FROM c ORDER BY v"));
    EXPECT_EQ(numeric, Cells(connection, "SELECT w FROM c ORDER BY w"));
    EXPECT_EQ((std::vector<std::string>{"5"}), Cells(connection, "SELECT rowid FROM c WHERE n = '100'"));
}

} // namespace

namespace {

// A text the 2.8 engine would leave out of its schema makes the file read-only:
// other programs do not see that object, and nothing of it is lost.
TEST(V2Schema, TextsThe28EngineLeavesOutMakeTheFileReadOnly)
{
    ScratchDir dir;
    const std::string path = dir.File("newer.db");
    WriteFile(path, MakeTestImage({{"CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, v)", "t", {{1, {kTestNull, "a"}}}}}));
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    EXPECT_TRUE(connection.IsReadOnly());
    const std::string warnings = dbBytes(connection.GetWarnings());
    EXPECT_EQ(0u, warnings.find("table t: the 2.8 engine leaves it out (AUTOINCREMENT")) << warnings;
}

} // namespace

namespace {

// What the 2.8 engine does not enforce or takes for distinct stays so: files whose
// rows break a CHECK, or hold numbers a SQLite 3 affinity would merge, open writable
// and take more such rows.
TEST(V2Schema, ConstraintsAsThe28EngineKeepsThem)
{
    ScratchDir dir;
    const std::string path = dir.File("constraints.db");
    WriteFile(path, MakeTestImage({{"CREATE TABLE c(a CHECK(a > 0), b REFERENCES nosuch(x))", "c", {{1, {"-1", "2"}}}},
                                   {"CREATE TABLE u(n UNIQUE)", "u", {{1, {" 12 "}}, {2, {"12.000"}}}}}));
    {
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
        EXPECT_FALSE(connection.IsReadOnly()) << dbBytes(connection.GetWarnings());
        EXPECT_EQ((std::vector<std::string>{" 12 ", "12.000"}), Cells(connection, "SELECT n FROM u ORDER BY rowid"));
        EXPECT_EQ((std::vector<std::string>{}), Cells(connection, "INSERT INTO c VALUES(-5, 99)"));
        // ' 12' is no number to the engine; 12 is the same key as 12.000.
        EXPECT_EQ((std::vector<std::string>{}), Cells(connection, "INSERT INTO u VALUES(' 12')"));
        EXPECT_EQ((std::vector<std::string>{"error: column n is not unique"}),
                  Cells(connection, "INSERT INTO u VALUES(12)"));
    }
    dbConnection reopened(path);
    EXPECT_EQ((std::vector<std::string>{"-1", "-5"}), Cells(reopened, "SELECT a FROM c ORDER BY rowid"));
    EXPECT_EQ((std::vector<std::string>{" 12 ", "12.000", " 12"}), Cells(reopened, "SELECT n FROM u ORDER BY rowid"));
}

} // namespace
