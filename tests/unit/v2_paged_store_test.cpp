// A version-2 file served by its pages: what statements change is written in place,
// page by page, with the file kept valid; the rest of the file is not touched; a file
// another program changed is read again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/image/file_image.h"
#include "db/v2/pages/format.h"
#include "db/v2/rescue/integrity_check.h"
#include "test_support.h"

#include <sqlite3.h>

namespace {

// The engine's own check of the file as it is on disk.
std::string Check(const std::string& path)
{
    v2::FileImage image;
    std::string error;
    const std::string bytes = ReadFile(path);
    if (!image.Load(std::vector<uint8_t>(bytes.begin(), bytes.end()), error))
        return error;
    std::string problems;
    for (const std::string& row : v2::CheckIntegrity(image, "main"))
        if (row != "ok")
            problems += row + ";";
    return problems;
}

// How many pages of two versions of a file differ.
size_t ChangedPages(const std::string& before, const std::string& after)
{
    size_t changed = 0;
    for (size_t at = 0; at < std::max(before.size(), after.size()); at += v2::kPageSize)
        changed += before.compare(at, v2::kPageSize, after, at, v2::kPageSize) != 0;
    return changed;
}

// The statements that make the tables of MakeFile.
std::string FileSql()
{
    std::string sql = "CREATE TABLE people(id integer primary key, name text, city, note);"
                      "CREATE INDEX people_city ON people(city); CREATE UNIQUE INDEX people_name ON people(name);"
                      "CREATE TABLE small(a, b);";
    for (int i = 1; i <= 3000; ++i)
        sql += "INSERT INTO people VALUES(NULL, 'person " + std::to_string(i) + "', '" + std::to_string(i % 40)
            + "', 'a note long enough to fill pages " + std::to_string(i * 7) + "');";
    return sql + "INSERT INTO small VALUES('007', 1);";
}

// A file of several hundred pages: a table with two indexes, and a small table.
std::string MakeFile(const ScratchDir& dir)
{
    const std::string path = dir.File("paged.db");
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "BEGIN; " + FileSql() + " COMMIT"));
    // Packed as the engine packs a file it rebuilds.
    EXPECT_EQ("", QueryRows(connection, "VACUUM"));
    return path;
}

TEST(V2PagedStore, ChangesWriteOnlyTheirPagesAndKeepTheFileValid)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    const std::string before = ReadFile(path);
    ASSERT_GT(before.size() / v2::kPageSize, 200u);
    dbConnection connection(dbText(path));
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());

    EXPECT_EQ("", QueryRows(connection, "UPDATE people SET note = 'changed' WHERE id = 1234"));
    const std::string afterUpdate = ReadFile(path);
    EXPECT_LE(ChangedPages(before, afterUpdate), 2u);
    EXPECT_EQ("", Check(path));

    // Indexed lookups, both orders of the 2.8 comparisons, and the stored texts.
    EXPECT_EQ("1234|changed", QueryRows(connection, "SELECT id, note FROM people WHERE name = 'person 1234'"));
    EXPECT_EQ("75", QueryRows(connection, "SELECT count(*) FROM people WHERE city = 7"));
    EXPECT_EQ("007", QueryRows(connection, "SELECT a FROM small WHERE a = 7"));

    // The 2.8 rules for UNIQUE and the conflict clauses.
    EXPECT_EQ("error: column name is not unique", QueryRows(connection, "INSERT INTO people(name) VALUES('person 5')"));
    EXPECT_EQ("", QueryRows(connection, "INSERT OR IGNORE INTO people(name) VALUES('person 5')"));
    EXPECT_EQ("", QueryRows(connection, "INSERT OR REPLACE INTO people(id, name, city) VALUES(9000, 'person 5', 'x')"));
    EXPECT_EQ("9000|x", QueryRows(connection, "SELECT id, city FROM people WHERE name = 'person 5'"));
    EXPECT_EQ("2999", QueryRows(connection, "SELECT count(*) FROM people WHERE id < 9000"));

    // Many rows in one run: deletes that merge pages, inserts that split them.
    EXPECT_EQ("", QueryRows(connection, "DELETE FROM people WHERE id % 3 = 0"));
    std::string inserts;
    for (int i = 0; i < 500; ++i)
        inserts += "INSERT INTO people(name, city) VALUES('new " + std::to_string(i) + "', 'n');";
    EXPECT_EQ("", QueryRows(connection, inserts));
    EXPECT_EQ("", Check(path));

    // Another connection reads the same rows from the file.
    dbConnection other(dbText(path));
    const char kAll[] = "SELECT count(*), sum(length(note)), max(id) FROM people";
    EXPECT_EQ(QueryRows(connection, kAll), QueryRows(other, kAll));
    EXPECT_EQ("500", QueryRows(other, "SELECT count(*) FROM people WHERE city = 'n'"));
}

// Rows the statement found are changed where it found them, unless their page moved
// on since: rows that no longer fit or would leave their leaf underfull, rows on
// interior pages, neighbours a REPLACE removed first. A DELETE's index entries go at
// its end, before anything reads or drops the index. SQLite 3 on its own copy of the
// rows says what each statement leaves.
TEST(V2PagedStore, ChangedRowsMatchSqlite3)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    sqlite3* model = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &model));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(model, FileSql().c_str(), nullptr, nullptr, nullptr));
    const auto modelRows = [&](const std::string& sql) {
        std::string rows;
        const auto add = [](void* out, int count, char** values, char**) {
            std::string& text = *static_cast<std::string*>(out);
            for (int i = 0; i < count; ++i)
                text += std::string(i ? "|" : (text.empty() ? "" : " ; ")) + (values[i] ? values[i] : "");
            return 0;
        };
        char* message = nullptr;
        if (sqlite3_exec(model, sql.c_str(), add, &rows, &message) != SQLITE_OK) {
            rows = std::string("error: ") + message;
            sqlite3_free(message);
        }
        return rows;
    };
    dbConnection connection(dbText(path));
    const std::string kAll = "SELECT id, name, city, note FROM people ORDER BY id";
    for (const std::string& sql : std::vector<std::string>{
             "UPDATE people SET note = note || '+' WHERE id % 7 = 0",         // one byte more: in place or a split
             "UPDATE people SET note = substr(note, 1, 12) WHERE id % 5 = 1",  // shorter, in place
             "UPDATE people SET note = note || '" + std::string(300, 'x') + "' WHERE id % 97 = 3",  // overflow pages
             "UPDATE people SET city = city || 'c' WHERE id % 4 = 2",         // an index entry moves too
             "UPDATE OR REPLACE people SET name = 'person ' || (id + 1) WHERE id % 40 = 5",  // the neighbour goes first
             "DELETE FROM people WHERE id % 3 = 0",
             "DELETE FROM people WHERE id > 2400",  // leaves left underfull, entries of interior pages
             "UPDATE people SET note = 'n' || id",
             // The index entries of a DELETE's rows go by its end, before the next statement.
             "BEGIN; DELETE FROM people WHERE id % 11 = 0; SELECT count(*), min(name) FROM people WHERE city = '3';"
             " DELETE FROM people WHERE id % 13 = 0; COMMIT",
             "BEGIN; DELETE FROM people WHERE id % 17 = 0; ROLLBACK",
             "BEGIN; DELETE FROM people WHERE id % 19 = 0; DROP INDEX people_city; COMMIT",
         }) {
        SCOPED_TRACE(sql);
        ASSERT_EQ(modelRows(sql), QueryRows(connection, sql));
        ASSERT_EQ(modelRows(kAll), QueryRows(connection, kAll));
        ASSERT_EQ("", Check(path));
    }
    dbConnection other(dbText(path));
    EXPECT_EQ(modelRows(kAll), QueryRows(other, kAll));
    EXPECT_EQ(modelRows("SELECT name FROM people WHERE city = '2c' ORDER BY 1"),
              QueryRows(other, "SELECT name FROM people WHERE city = '2c' ORDER BY 1"));
    sqlite3_close(model);
}

TEST(V2PagedStore, RolledBackAndUnchangedWritesLeaveEveryByte)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    for (const char* sql : {"UPDATE people SET city = city", "BEGIN; DELETE FROM people; ROLLBACK",
                            "DELETE FROM people WHERE 0", "SELECT * FROM people WHERE id = 5"}) {
        EXPECT_NE(0u, QueryRows(connection, sql).rfind("error:", 0)) << sql;
        EXPECT_TRUE(before == ReadFile(path)) << sql << " wrote the file";
    }
    EXPECT_FALSE(FileExists(path + "-journal"));
}

TEST(V2PagedStore, AFileChangedElsewhereIsReadAgain)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    dbConnection connection(dbText(path));
    EXPECT_EQ("person 10", QueryRows(connection, "SELECT name FROM people WHERE id = 10"));
    {
        dbConnection writer(dbText(path));
        EXPECT_EQ("", QueryRows(writer, "UPDATE people SET name = 'renamed' WHERE id = 10"));
    }
    EXPECT_EQ("renamed", QueryRows(connection, "SELECT name FROM people WHERE id = 10"));
}

// Schema statements run inside a transaction as the 2.8 engine runs them there: made
// in the pages, kept by COMMIT, undone with the rows by ROLLBACK.
TEST(V2PagedStore, SchemaStatementsRunInsideATransaction)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "UPDATE small SET b = 2; CREATE TRIGGER keep BEFORE DELETE ON small BEGIN "
                                    "SELECT RAISE(ABORT, 'kept'); END"));
    const std::string before = ReadFile(path);
    // A rolled-back transaction leaves every byte, whatever it made or dropped.
    EXPECT_EQ("", QueryRows(connection, "BEGIN; INSERT INTO small VALUES(1, 1); CREATE INDEX small_a ON small(a);"
                                    "INSERT INTO small VALUES(1, 1); INSERT INTO small VALUES(2, 2);"
                                    "CREATE UNIQUE INDEX people_note ON people(note); DROP INDEX people_city;"
                                    "CREATE TRIGGER more AFTER INSERT ON people BEGIN SELECT 1; END;"
                                    "CREATE TEMP TRIGGER counted AFTER INSERT ON small BEGIN SELECT 1; END;"
                                    "DROP TRIGGER keep; ROLLBACK"));
    EXPECT_TRUE(before == ReadFile(path));
    EXPECT_EQ("007|2", QueryRows(connection, "SELECT a, b FROM small"));
    EXPECT_EQ("error: kept", QueryRows(connection, "DELETE FROM small"));
    EXPECT_EQ("people_city ; people_name", QueryRows(connection, "SELECT name FROM sqlite_master WHERE type = 'index' "
                                                             "AND tbl_name = 'people' ORDER BY name"));

    // Committed, they are in the file, and what they do holds from their statement on.
    EXPECT_EQ("", QueryRows(connection, "BEGIN; CREATE UNIQUE INDEX small_a ON small(a); DROP TRIGGER keep;"
                                    "CREATE TEMP TRIGGER logged AFTER INSERT ON small BEGIN "
                                    "UPDATE people SET note = 'logged' WHERE id = 5; END;"
                                    "INSERT INTO small VALUES(8, 8); COMMIT"));
    EXPECT_EQ("error: column a is not unique", QueryRows(connection, "INSERT INTO small VALUES(8, 9)"));
    EXPECT_EQ("logged", QueryRows(connection, "SELECT note FROM people WHERE id = 5"));
    EXPECT_EQ("", Check(path));
    dbConnection reopened(dbText(path));
    EXPECT_EQ("small_a", QueryRows(reopened, "SELECT name FROM sqlite_master WHERE tbl_name = 'small' AND type <> 'table'"));
    EXPECT_EQ("", QueryRows(reopened, "DELETE FROM small WHERE a = 8"));
}

// The settings the file keeps go into page 1, and nowhere else; a rolled-back one nowhere.
TEST(V2PagedStore, SettingsGoIntoPageOne)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "BEGIN; PRAGMA default_cache_size = 99; ROLLBACK"));
    EXPECT_TRUE(before == ReadFile(path));
    EXPECT_EQ("", QueryRows(connection, "PRAGMA default_cache_size = 1234; PRAGMA default_synchronous = OFF"));
    const std::string after = ReadFile(path);
    EXPECT_EQ(before.size(), after.size());
    EXPECT_EQ(1u, ChangedPages(before, after));
    EXPECT_NE(0, before.compare(0, v2::kPageSize, after, 0, v2::kPageSize));
    dbConnection reopened(dbText(path));
    EXPECT_EQ("1234 ; 0", QueryRows(reopened, "PRAGMA default_cache_size; PRAGMA default_synchronous"));
}

// An index is made and dropped in the file's pages: the table's own pages stay as they
// are, and the file stays valid for the engine.
TEST(V2PagedStore, IndexesAreMadeAndDroppedInPlace)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    EXPECT_EQ("error: indexed columns are not unique", QueryRows(connection, "CREATE UNIQUE INDEX one_city ON people(city)"));
    EXPECT_TRUE(before == ReadFile(path));

    EXPECT_EQ("", QueryRows(connection, "CREATE INDEX people_note ON people(note)"));
    const std::string made = ReadFile(path);
    EXPECT_GT(made.size(), before.size());
    // Page 1 (the cookie) and the page of sqlite_master change; the rest are new pages.
    EXPECT_EQ(2u, ChangedPages(before, made.substr(0, before.size())));
    EXPECT_EQ("", Check(path));
    EXPECT_EQ("people_note", QueryRows(connection, "SELECT name FROM sqlite_master WHERE sql LIKE '%(note)'"));
    EXPECT_EQ("77", QueryRows(connection, "SELECT id FROM people WHERE note = 'a note long enough to fill pages 539'"));
    EXPECT_EQ("", QueryRows(connection, "INSERT INTO people(name, note) VALUES('later', 'n')"));
    EXPECT_EQ("", Check(path));

    dbConnection other(dbText(path));
    EXPECT_EQ("later", QueryRows(other, "SELECT name FROM people WHERE note = 'n'"));
    EXPECT_EQ("", QueryRows(other, "DROP INDEX people_note"));
    EXPECT_EQ("", Check(path));
    EXPECT_EQ("people_city ; people_name", QueryRows(connection, "SELECT name FROM sqlite_master WHERE type = 'index' "
                                                            "ORDER BY name"));
    EXPECT_EQ("error: no such index: people_note", QueryRows(connection, "DROP INDEX people_note"));
}

// A table made goes into new trees as it is made; a dropped one's pages go to the free list.
TEST(V2PagedStore, TablesAreMadeAndDroppedInPlace)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "BEGIN; CREATE TABLE rolled(a); DROP TABLE people; ROLLBACK"));
    EXPECT_TRUE(before == ReadFile(path));

    EXPECT_EQ("", QueryRows(connection, "CREATE TABLE tags(id integer primary key, tag UNIQUE, n);"
                                    "INSERT INTO tags(tag, n) VALUES('a', '007'); INSERT INTO tags(tag) VALUES('b')"));
    EXPECT_EQ("", Check(path));
    dbConnection other(dbText(path));
    EXPECT_EQ("1|a|007 ; 2|b|NULL", QueryRows(other, "SELECT * FROM tags"));
    EXPECT_EQ("error: column tag is not unique", QueryRows(other, "INSERT INTO tags(tag) VALUES('a')"));
    EXPECT_EQ("(tags autoindex 1)", QueryRows(other, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tags'"));

    const size_t withTags = ReadFile(path).size();
    EXPECT_EQ("", QueryRows(connection, "DROP TABLE people"));
    EXPECT_EQ("", Check(path));
    EXPECT_EQ("(tags autoindex 1) ; small ; tags", QueryRows(other, "SELECT name FROM sqlite_master ORDER BY name"));
    EXPECT_EQ("", QueryRows(other, "CREATE TABLE again(x); INSERT INTO again VALUES(1)"));
    EXPECT_EQ("", Check(path));
    // The new table took freed pages: the file did not grow.
    EXPECT_EQ(withTags, ReadFile(path).size());

    // A script as a dump writes it: a table with its index and trigger in one
    // transaction; and a table dropped and made again under its name in one run.
    EXPECT_EQ("", QueryRows(other, "BEGIN; CREATE TABLE log(x UNIQUE, y); CREATE INDEX log_y ON log(y);"
                               "CREATE TRIGGER logged AFTER INSERT ON log BEGIN UPDATE tags SET n = new.x WHERE id = 1; END;"
                               "INSERT INTO log VALUES('1', 'a'); INSERT INTO log VALUES('2', 'b'); COMMIT"));
    EXPECT_EQ("", QueryRows(other, "DROP TABLE again; CREATE TABLE again(y, z); INSERT INTO again VALUES(2, 3)"));
    EXPECT_EQ("", Check(path));
    dbConnection last(dbText(path));
    EXPECT_EQ("2", QueryRows(last, "SELECT n FROM tags WHERE id = 1"));
    EXPECT_EQ("2", QueryRows(last, "SELECT x FROM log WHERE y = 'b'"));
    EXPECT_EQ("2|3", QueryRows(last, "SELECT * FROM again"));
    EXPECT_EQ("log_y ; logged", QueryRows(last, "SELECT name FROM sqlite_master WHERE tbl_name = 'log' AND sql NOT NULL "
                                          "AND type <> 'table' ORDER BY name"));
    EXPECT_EQ("", QueryRows(last, "INSERT INTO log VALUES('3', 'c')"));
    EXPECT_EQ("3", QueryRows(last, "SELECT n FROM tags WHERE id = 1"));
    EXPECT_EQ("", Check(path));
}

// A view goes into sqlite_master as it is made, and out again.
TEST(V2PagedStore, ViewsAreMadeAndDroppedInPlace)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "BEGIN; CREATE VIEW rolled AS SELECT 1; ROLLBACK"));
    EXPECT_TRUE(before == ReadFile(path));

    EXPECT_EQ("", QueryRows(connection, "CREATE VIEW by_city AS SELECT city, count(*) AS n FROM people GROUP BY city"));
    EXPECT_EQ(2u, ChangedPages(before, ReadFile(path)));
    EXPECT_EQ("", Check(path));
    dbConnection other(dbText(path));
    EXPECT_EQ("CREATE VIEW by_city AS SELECT city, count(*) AS n FROM people GROUP BY city",
              QueryRows(other, "SELECT sql FROM sqlite_master WHERE type = 'view'"));
    EXPECT_EQ("75", QueryRows(other, "SELECT n FROM by_city WHERE city = 7"));
    EXPECT_EQ("", QueryRows(other, "DROP VIEW by_city"));
    EXPECT_EQ("", Check(path));
    EXPECT_EQ("", QueryRows(connection, "SELECT name FROM sqlite_master WHERE type = 'view'"));
}

// A trigger's table stays served by its pages: the trigger runs for each row changed
// there, and a change writes only its pages.
TEST(V2PagedStore, TriggersRunOnTablesServedByPages)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    {
        dbConnection connection(dbText(path));
        EXPECT_EQ("", QueryRows(connection, "CREATE TABLE log(x UNIQUE); CREATE TRIGGER logged AFTER UPDATE ON small "
                                        "BEGIN INSERT INTO log VALUES(new.b); "
                                        "UPDATE people SET note = 'by trigger' WHERE id = 3; END"));
    }
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "UPDATE small SET b = 4"));
    EXPECT_EQ("error: column x is not unique", QueryRows(connection, "UPDATE small SET b = 4"));
    EXPECT_EQ("", Check(path));
    dbConnection reopened(dbText(path));
    EXPECT_EQ("4", QueryRows(reopened, "SELECT x FROM log"));
    EXPECT_EQ("4|by trigger", QueryRows(reopened, "SELECT b, note FROM small, people WHERE id = 3"));
    const std::string before = ReadFile(path);
    EXPECT_EQ("", QueryRows(reopened, "UPDATE people SET city = 'moved' WHERE id = 2000"));
    EXPECT_LE(ChangedPages(before, ReadFile(path)), 3u);
    EXPECT_EQ("", Check(path));
}

} // namespace
