/*
 * Runs dbConnection against real files of both formats: opening, refused opens, replacing one open
 * file by another, table descriptions and transaction state. Version-3 files are made by
 * MakeVersion3Database, which closes its own handle before the connection under test opens the
 * file; version-2 files come from the fixtures. Where a test has a ScratchDir it is declared
 * before the connection, so the connection is destroyed first and the folder is removed only after
 * its files are closed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "db/connection.h"
#include "db/result.h"
#include "test_support.h"

namespace {

// The size is returned as text so that a missing file and an empty one fail differently: "missing"
// against "0".
std::string FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? std::to_string(info.st_size) : "missing";
}

} // namespace

TEST(Connection, EmptyNameMakesAClosedConnection)
{
    // An empty name is not an error, so the connection is closed but has no message. The refusal
    // shows up only when a query is tried, and then on the result.
    dbConnection connection("");
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_TRUE(connection.GetError().empty());
    EXPECT_EQ(nullptr, connection.FindTable("anything"));

    dbResult result(&connection);
    EXPECT_FALSE(result.Query("SELECT 1"));
    EXPECT_EQ("no database is open", result.GetError());
}

TEST(Connection, MissingFileBecomesAnEmptyDatabase)
{
    ScratchDir dir;
    const std::string path = dir.File("new.db");
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << connection.GetError();
    // Opening alone has already created the file, with no bytes in it; the query below then finds
    // an empty schema.
    EXPECT_EQ("0", FileSize(path));
    dbResult result(&connection);
    EXPECT_TRUE(result.Query("SELECT name FROM sqlite_master"));
    EXPECT_EQ(0, result.GetRowCount());
}

TEST(Connection, FailedOpensKeepTheEnginesMessage)
{
    ScratchDir dir;
    WriteFile(dir.File("text.db"), "this is not a database, just some words in a file");
    // The length 16 is needed to keep the zero byte that ends the version-3 header; without it the
    // string would stop after 15 characters. The file thus passes for version 3 by its first bytes
    // only, and its expected message differs from that of the plain text file.
    WriteFile(dir.File("fake3.db"), std::string("SQLite format 3\0", 16) + std::string(2000, 'x'));
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {dir.Path(), "unable to open database: " + dir.Path()},
        {dir.File("text.db"), "file is encrypted or is not a database"},
        {dir.File("fake3.db"), "file is not a database"},
    };
    // One connection serves all the cases, so each failed Open must also replace the message left
    // by the one before.
    dbConnection connection("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(connection.Open(c.path));
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_EQ(c.error, connection.GetError());
    }
    // A refused file must keep its content.
    EXPECT_EQ("this is not a database, just some words in a file", ReadFile(dir.File("text.db")));
}

TEST(Connection, OpenClosesTheFileOpenBefore)
{
    ScratchDir dir;
    MakeVersion3Database(dir.File("a.db"), "CREATE TABLE only_in_a(x)");
    MakeVersion3Database(dir.File("b.db"), "CREATE TABLE only_in_b(y)");
    WriteFile(dir.File("junk.db"), std::string(3000, 'j'));

    dbConnection connection(dir.File("a.db"));
    ASSERT_TRUE(connection.IsOpen());
    // Looking the table up before the switch means a description remembered from a.db would be
    // caught by the check after it.
    ASSERT_NE(nullptr, connection.FindTable("only_in_a"));
    ASSERT_TRUE(connection.Open(dir.File("b.db")));
    EXPECT_EQ(nullptr, connection.FindTable("only_in_a"));
    EXPECT_NE(nullptr, connection.FindTable("only_in_b"));

    // A failed open leaves the connection closed, not on the old file.
    EXPECT_FALSE(connection.Open(dir.File("junk.db")));
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(nullptr, connection.FindTable("only_in_b"));
}

TEST(Connection, FindTableDescribesColumns)
{
    ScratchDir dir;
    MakeVersion3Database(dir.File("t.db"),
                         "CREATE TABLE people(id integer PRIMARY KEY, name varchar(20) NOT NULL, age DEFAULT 7, "
                         "note text DEFAULT 'none');"
                         "CREATE VIEW adults AS SELECT name, age FROM people WHERE age >= 18;");
    dbConnection connection(dir.File("t.db"));
    const dbTableInfo* people = connection.FindTable("people");
    ASSERT_NE(nullptr, people);
    ASSERT_EQ(4, people->GetColumnCount());
    const dbColumnInfo& name = people->m_columns[1];
    EXPECT_EQ("name", name.m_name);
    EXPECT_EQ("varchar(20)", name.m_type);
    EXPECT_TRUE(name.m_notNull);
    EXPECT_FALSE(name.m_hasDefault);
    const dbColumnInfo& age = people->m_columns[2];
    // A column declared without a type has an empty type, not a made-up one.
    EXPECT_EQ("", age.m_type);
    EXPECT_FALSE(age.m_notNull);
    EXPECT_TRUE(age.m_hasDefault);
    EXPECT_EQ("7", age.m_defaultValue);
    // Defaults are kept as SQL text: the string keeps its quotes, while the number above is plain
    // 7.
    EXPECT_EQ("'none'", people->m_columns[3].m_defaultValue);

    EXPECT_EQ(people, connection.FindTable("PEOPLE"));  // letter case ignored, same description
    EXPECT_EQ(nullptr, connection.FindTable("nobody"));

    // A view is described like a table, with the columns of its SELECT, here name and age.
    const dbTableInfo* adults = connection.FindTable("adults");
    ASSERT_NE(nullptr, adults);
    EXPECT_EQ(2, adults->GetColumnCount());
}

TEST(Connection, FindTableKeepsTheTypesAsWritten)
{
    ScratchDir dir;
    // Commas inside quotes and parentheses, quoted and bracketed names and a CHECK make cutting
    // the text at each comma give wrong columns. The closing CONSTRAINT is no column either, so
    // the count is 6.
    MakeVersion3Database(dir.File("t.db"),
                         "CREATE TABLE t(\"a b\" text NOT NULL, [c] Integer PRIMARY KEY, d varchar(20) DEFAULT 'x,y',"
                         " e int CHECK (e > 0), f, g Real, CONSTRAINT k UNIQUE (d, e))");
    dbConnection connection(dir.File("t.db"));
    const dbTableInfo* t = connection.FindTable("t");
    ASSERT_NE(nullptr, t);
    const char* types[] = {"text", "Integer", "varchar(20)", "int", "", "Real"};
    ASSERT_EQ(6, t->GetColumnCount());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(types[i], t->m_columns[i].m_type) << i;
}

// Only a primary key of one column declared exactly INTEGER is the rowid.
TEST(Connection, FindTableTellsTheRowidColumn)
{
    ScratchDir dir;
    MakeVersion3Database(dir.File("t.db"),
                         "CREATE TABLE alias(id INTEGER PRIMARY KEY, v);"
                         "CREATE TABLE lower(id integer primary key, v);"
                         "CREATE TABLE notint(id int PRIMARY KEY, v);"
                         "CREATE TABLE pair(a INTEGER, b INTEGER, PRIMARY KEY(a, b));");
    dbConnection connection(dir.File("t.db"));
    const struct {
        const char* table;
        bool alias;
    } cases[] = {{"alias", true}, {"lower", true}, {"notint", false}, {"pair", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const dbTableInfo* info = connection.FindTable(c.table);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.alias, info->m_columns[0].m_isRowidAlias);
        // For "pair" this is the second INTEGER column of the key, so neither half of a two-column
        // key may pass as the rowid.
        EXPECT_FALSE(info->m_columns[1].m_isRowidAlias);
    }
    EXPECT_FALSE(connection.IsVersion2());

    // A version-2 file, by the 2.8 rules of its stored text.
    dbConnection v2(FixturePath("text-values.db").c_str());
    ASSERT_TRUE(v2.IsVersion2());
    const dbTableInfo* vals = v2.FindTable("vals");
    ASSERT_NE(nullptr, vals);
    EXPECT_TRUE(vals->m_columns[0].m_isRowidAlias);
    EXPECT_FALSE(vals->m_columns[1].m_isRowidAlias);
}

TEST(Connection, TellsWhetherATransactionIsOpen)
{
    ScratchDir dir;
    MakeVersion3Database(dir.File("t.db"), "CREATE TABLE t(a)");
    // The fixture is copied so that the transaction runs on a file of the test's own.
    WriteFile(dir.File("v2.db"), ReadFile(FixturePath("text-values.db")));
    for (const char* name : {"t.db", "v2.db"}) {
        SCOPED_TRACE(name);
        dbConnection connection(dir.File(name));
        dbResult result(&connection);
        EXPECT_FALSE(connection.InTransaction());
        ASSERT_TRUE(result.Query("BEGIN"));
        EXPECT_TRUE(connection.InTransaction());
        ASSERT_TRUE(result.Query("ROLLBACK"));
        EXPECT_FALSE(connection.InTransaction());
    }
    // A closed connection answers false instead of failing.
    EXPECT_FALSE(dbConnection("").InTransaction());
}

TEST(Connection, FindTableFollowsSchemaChangesAndPrefersTemp)
{
    ScratchDir dir;
    MakeVersion3Database(dir.File("t.db"), "CREATE TABLE t(a, b)");
    dbConnection connection(dir.File("t.db"));
    // This lookup comes before the ALTER, so a two-column description kept too long would show
    // below. The pointer is not held on to, as a schema change may replace what it points to.
    ASSERT_EQ(2, connection.FindTable("t")->GetColumnCount());

    dbResult result(&connection);
    ASSERT_TRUE(result.Query("ALTER TABLE t ADD COLUMN c"));
    EXPECT_EQ(3, connection.FindTable("t")->GetColumnCount());

    ASSERT_TRUE(result.Query("CREATE TEMP TABLE t(only)"));
    // SQLite resolves a bare name in the temp schema first. One column proves the temp table was
    // found, since the main t has three by now; the capital T checks that letter case is still
    // ignored.
    const dbTableInfo* temp = connection.FindTable("T");
    ASSERT_NE(nullptr, temp);
    ASSERT_EQ(1, temp->GetColumnCount());
    EXPECT_EQ("only", temp->m_columns[0].m_name);
}
