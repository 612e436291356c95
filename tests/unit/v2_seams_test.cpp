// Statements at the seams of a version-2 file, answered as the 2.8 engine answers them
// whatever the file's size: rows a REPLACE removed, temporary triggers, another
// program's change, the order of rows read through a covering index, the last
// inserted rowid after opening. Cases whose answer once depended on the file's size
// run on a file of more than 4 MB.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "bench/v2_big_file.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/pages/format.h"
#include "test_support.h"

namespace {

// A file of more than 4 MB (a table of filler rows) that also holds what sql makes.
std::string LargeFileWith(const ScratchDir& dir, const std::string& sql)
{
    const std::string path = dir.File("large.db");
    bigfile::MakeFile(path, 45000);
    dbConnection maker(dbText(path));
    EXPECT_EQ("", QueryRows(maker, sql));
    struct stat info;
    EXPECT_EQ(0, stat(path.c_str(), &info));
    EXPECT_GT(info.st_size, 4 << 20);
    return path;
}

// A REPLACE that removes a row the UPDATE would change next leaves it removed: the
// UPDATE passes over it instead of writing it again.
TEST(V2Seams, UpdateOrReplaceKeepsTheRowsThe28EngineKeeps)
{
    const struct {
        const char* set;
        const char* left;
    } cases[] = {
        {"a = 5", "1|5|one"},
        {"b = 'new', a = 5", "1|5|new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ScratchDir dir;
        const std::string path = LargeFileWith(dir, "CREATE TABLE t(a UNIQUE, b); INSERT INTO t(rowid, a, b) "
                                                    "VALUES(1, 1, 'one'); INSERT INTO t(rowid, a, b) VALUES(3, 5, 'five')");
        dbConnection connection(dbText(path));
        EXPECT_EQ("", QueryRows(connection, std::string("UPDATE OR REPLACE t SET ") + c.set + " WHERE rowid IN (1, 3)"));
        EXPECT_EQ(c.left, QueryRows(connection, "SELECT rowid, a, b FROM t"));
        dbConnection reopened(dbText(path));
        EXPECT_EQ(c.left, QueryRows(reopened, "SELECT rowid, a, b FROM t"));
    }
}

// A temporary trigger of a table with a trigger of its own keeps firing after a DROP
// that failed.
TEST(V2Seams, ATemporaryTriggerOutlivesAFailedDrop)
{
    ScratchDir dir;
    const std::string path = LargeFileWith(dir, "CREATE TABLE t(a); CREATE TABLE log(x);"
                                                "CREATE TRIGGER stored AFTER INSERT ON t BEGIN INSERT INTO log VALUES('stored'); END");
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "CREATE TEMP TRIGGER passing AFTER INSERT ON t BEGIN "
                                    "INSERT INTO log VALUES('temp ' || new.a); END"));
    EXPECT_EQ("error: no such trigger: nosuch", QueryRows(connection, "DROP TRIGGER nosuch"));
    EXPECT_EQ("error: no such index: nosuch", QueryRows(connection, "DROP INDEX nosuch"));
    EXPECT_EQ("", QueryRows(connection, "INSERT INTO t VALUES(1)"));
    EXPECT_EQ("error: no such trigger: stored2", QueryRows(connection, "DROP TRIGGER stored2"));
    EXPECT_EQ("", QueryRows(connection, "INSERT INTO t VALUES(2)"));
    // The newest trigger first, as the engine fires them.
    EXPECT_EQ("temp 1 ; stored ; temp 2 ; stored", QueryRows(connection, "SELECT x FROM log ORDER BY rowid"));
    EXPECT_EQ("", QueryRows(connection, "DROP TRIGGER passing; INSERT INTO t VALUES(3)"));
    EXPECT_EQ("stored", QueryRows(connection, "SELECT x FROM log WHERE rowid > 4"));
}

// Triggers of tables served by their pages: per row, the BEFORE triggers, the change,
// the AFTER triggers; NEW with the defaults, the rowid after the change; RAISE ending
// the row or the statement; UPDATE OF; no trigger firing itself; the conflict clause of
// the statement that fired them overriding their steps'.
TEST(V2Seams, TriggersRunAsThe28EngineRunsThem)
{
    const char kSetup[] = "CREATE TABLE t(a, b DEFAULT 'd'); CREATE TABLE log(x); CREATE TABLE u(a UNIQUE);"
                          "INSERT INTO u VALUES(1);";
    const struct {
        const char* triggers;
        const char* sql;
        const char* answer;  // of the statement, then: SELECT rowid, a FROM t ; SELECT x FROM log
        const char* t;
        const char* log;
    } cases[] = {
        {"CREATE TRIGGER b BEFORE INSERT ON t BEGIN INSERT INTO log VALUES('before ' || new.a || new.b); END;"
         "CREATE TRIGGER a AFTER INSERT ON t BEGIN INSERT INTO log VALUES('after ' || new.rowid); END",
         "INSERT INTO t(a) VALUES('x'); INSERT INTO t(a) VALUES('y')", "", "1|x ; 2|y",
         "before xd ; after 1 ; before yd ; after 2"},
        {"CREATE TRIGGER skip BEFORE INSERT ON t WHEN new.a = 2 BEGIN SELECT RAISE(IGNORE); END",
         "INSERT INTO t(a) SELECT a FROM u UNION ALL SELECT 2 UNION ALL SELECT 3", "", "1|1 ; 2|3", ""},
        {"CREATE TRIGGER stop BEFORE INSERT ON t WHEN new.a = 2 BEGIN SELECT RAISE(ABORT, 'two refused'); END",
         "INSERT INTO t(a) SELECT a FROM u UNION ALL SELECT 2 UNION ALL SELECT 3", "error: two refused", "", ""},
        {"CREATE TRIGGER of AFTER UPDATE OF b ON t BEGIN INSERT INTO log VALUES(old.b || '>' || new.b); END",
         "INSERT INTO t VALUES(1, 'p'); UPDATE t SET a = 2; UPDATE t SET b = 'q'", "", "1|2", "p>q"},
        {"CREATE TRIGGER again AFTER INSERT ON t BEGIN INSERT INTO t(a) VALUES(new.a + 1); END",
         "INSERT INTO t(a) VALUES(1)", "", "1|1 ; 2|2", ""},
        {"CREATE TRIGGER gone BEFORE DELETE ON t BEGIN INSERT INTO log VALUES('gone ' || old.a); END",
         "INSERT INTO t(a) VALUES(5); DELETE FROM t", "", "", "gone 5"},
        {"CREATE TRIGGER copy AFTER INSERT ON t BEGIN INSERT INTO u VALUES(new.a); END",
         "INSERT INTO t(a) VALUES(1)", "error: column a is not unique", "", ""},
        {"CREATE TRIGGER copy AFTER INSERT ON t BEGIN INSERT INTO u VALUES(new.a); END",
         "INSERT OR IGNORE INTO t(a) VALUES(1)", "", "1|1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triggers);
        ScratchDir dir;
        const std::string path = dir.File("triggers.db");
        {
            dbConnection maker(dbText(path));
            ASSERT_EQ("", QueryRows(maker, std::string(kSetup) + c.triggers));
        }
        dbConnection connection(dbText(path));
        EXPECT_EQ(c.answer, QueryRows(connection, c.sql));
        EXPECT_EQ(c.t, QueryRows(connection, "SELECT rowid, a FROM t"));
        EXPECT_EQ(c.log, QueryRows(connection, "SELECT x FROM log"));
        EXPECT_EQ("1", QueryRows(connection, "SELECT a FROM u"));
    }
}

// Another program's change of the same size within the same second (a clock as coarse
// as that of many file systems) is not taken for the content read before: every page
// is read anew once the lock is taken again, as the engine does.
TEST(V2Seams, AnotherProgramsChangeIsKeptOnACoarseClock)
{
    ScratchDir dir;
    const std::string path = LargeFileWith(dir, "CREATE TABLE t(k, v); INSERT INTO t VALUES(1, 'aaa');"
                                                "INSERT INTO t VALUES(2, 'bbb'); CREATE TABLE log(x);"
                                                "CREATE TRIGGER logged AFTER UPDATE ON t BEGIN INSERT INTO log VALUES(new.v); END");
    dbConnection ours(dbText(path));
    EXPECT_EQ("1|aaa ; 2|bbb", QueryRows(ours, "SELECT k, v FROM t"));
    struct stat before;
    ASSERT_EQ(0, stat(path.c_str(), &before));
    {
        dbConnection other(dbText(path));
        EXPECT_EQ("", QueryRows(other, "UPDATE t SET v = 'BBB' WHERE k = 2"));
    }
    // The same size and time as before.
    struct stat after;
    ASSERT_EQ(0, stat(path.c_str(), &after));
    ASSERT_EQ(before.st_size, after.st_size);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));

    EXPECT_EQ("", QueryRows(ours, "UPDATE t SET v = 'AAA' WHERE k = 1"));
    dbConnection reopened(dbText(path));
    EXPECT_EQ("1|AAA ; 2|BBB", QueryRows(reopened, "SELECT k, v FROM t"));
    EXPECT_EQ("BBB ; AAA", QueryRows(reopened, "SELECT x FROM log ORDER BY rowid"));
}

// Rows read without an index come in rowid order, though a UNIQUE index covers the
// column read; a subquery's LIMIT takes the row of the lowest rowid. An indexed
// ORDER BY DESC gives its ties in the engine's order.
TEST(V2Seams, RowsComeInTheOrderThe28EngineReadsThem)
{
    ScratchDir dir;
    const std::string path = dir.File("small.db");
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, "CREATE TABLE t(a, b UNIQUE); INSERT INTO t VALUES(1, 'z');"
                                    "INSERT INTO t VALUES(2, 'a'); INSERT INTO t VALUES(2, 'm'); CREATE INDEX ta ON t(a)"));
    EXPECT_EQ("z ; a ; m", QueryRows(connection, "SELECT b FROM t"));
    EXPECT_EQ("", QueryRows(connection, "CREATE TABLE c AS SELECT b FROM t"));
    EXPECT_EQ("1|z ; 2|a ; 3|m", QueryRows(connection, "SELECT rowid, b FROM c"));
    EXPECT_EQ("3|2 ; 2|2 ; 1|1", QueryRows(connection, "SELECT rowid, a FROM t ORDER BY a DESC"));
    EXPECT_EQ("", QueryRows(connection, "DELETE FROM t WHERE b IN (SELECT b FROM t LIMIT 1)"));
    EXPECT_EQ("a ; m", QueryRows(connection, "SELECT b FROM t"));
}

// Nothing was inserted yet by this connection: the last inserted rowid is 0.
TEST(V2Seams, TheLastInsertedRowidIsZeroAfterOpening)
{
    ScratchDir dir;
    const std::string path = dir.File("small.db");
    {
        dbConnection maker(dbText(path));
        EXPECT_EQ("", QueryRows(maker, "CREATE TABLE t(a); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)"));
    }
    dbConnection connection(dbText(path));
    EXPECT_EQ("0", QueryRows(connection, "SELECT last_insert_rowid()"));
    EXPECT_EQ("", QueryRows(connection, "CREATE TABLE u(a)"));
    EXPECT_EQ("0", QueryRows(connection, "SELECT last_insert_rowid()"));
    EXPECT_EQ("", QueryRows(connection, "INSERT INTO t VALUES(3)"));
    EXPECT_EQ("3", QueryRows(connection, "SELECT last_insert_rowid()"));
}

// Two names of one file (the same device and inode, here through a link) write the one
// file: outside a transaction both names' rows are kept; inside one, the second name
// is refused as the engine refuses it, and nothing is committed in part.
TEST(V2Seams, TwoNamesOfOneFileWriteOneFile)
{
    ScratchDir dir;
    const std::string path = dir.File("shared.db");
    {
        dbConnection maker(dbText(path));
        EXPECT_EQ("", QueryRows(maker, "CREATE TABLE t(a)"));
    }
    ASSERT_EQ(0, symlink(path.c_str(), dir.File("link.db").c_str()));
    dbConnection connection(dbText(dir.File("main.db")));
    EXPECT_EQ("", QueryRows(connection, "CREATE TABLE m(a); ATTACH '" + path + "' AS one; ATTACH '" + dir.File("link.db")
                                    + "' AS two; INSERT INTO one.t VALUES(1); INSERT INTO two.t VALUES(2)"));
    EXPECT_EQ("", QueryRows(connection, "INSERT INTO two.t VALUES(3); INSERT INTO one.t VALUES(4)"));
    EXPECT_EQ("1 ; 2 ; 3 ; 4", QueryRows(connection, "SELECT a FROM two.t"));
    EXPECT_EQ("error: database is locked",
              QueryRows(connection, "BEGIN; INSERT INTO m VALUES(1); INSERT INTO one.t VALUES(5); INSERT INTO two.t VALUES(6)"));
    EXPECT_EQ("", QueryRows(connection, "COMMIT"));
    dbConnection reopened(dbText(path));
    EXPECT_EQ("1 ; 2 ; 3 ; 4 ; 5", QueryRows(reopened, "SELECT a FROM t"));
    dbConnection main(dbText(dir.File("main.db")));
    EXPECT_EQ("1", QueryRows(main, "SELECT a FROM m"));
}

// A change never spreads damage already in the file: a page two places of a tree point
// to fails the change that reaches it, and a file whose page 1 and free list disagree
// opens read-only with the reason. The file stays as it was.
TEST(V2Seams, AWriteNeverSpreadsDamage)
{
    const auto page = [](std::string& file, uint32_t number) {
        return reinterpret_cast<uint8_t*>(&file[size_t(number - 1) * v2::kPageSize]);
    };
    // The first rowid past the root's first divider: the second child's first row.
    int32_t pastDivider = 0;
    // The last child of people_city's root.
    const auto damagedIndexPage = [&](std::string& f) {
        v2::Put16(page(f, v2::Get32(page(f, 1501), v2::ByteOrder::Little)) + 4, 0xfff0, v2::ByteOrder::Little);
    };
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        std::function<std::string()> sql;
        const char* said;  // by the refused change, or by the open
    } cases[] = {
        {"a leaf two cells of the root point to",
         [&](std::string& f) {
             uint8_t* root = page(f, 3);  // people's root, an interior page
             const uint16_t first = v2::Get16(root + 4, v2::ByteOrder::Little);
             const uint16_t second = v2::Get16(root + first + 6, v2::ByteOrder::Little);
             pastDivider = v2::DecodeRowKey(root + first + v2::kCellHeaderSize) + 1;
             std::memcpy(root + second, root + first, 4);  // the second cell's left child is the first's
         },
         [&] { return "INSERT OR REPLACE INTO people(rowid, name) VALUES(" + std::to_string(pastDivider) + ", 'x')"; },
         "outside the range its parent gives it"},
        // The index entries of a DELETE go at its end: the rows' removal is undone too.
        {"an index page whose first cell is past its end", damagedIndexPage,
         [] { return std::string("DELETE FROM people WHERE id % 2 = 0"); }, "bad offset"},
        {"the same, the DELETE in a transaction", damagedIndexPage,
         [] { return std::string("BEGIN; UPDATE people SET name = 'x' WHERE id = 1; DELETE FROM people WHERE id % 2 = 0; COMMIT"); },
         "bad offset"},
        {"a free count page 1 does not hold",
         [&](std::string& f) { v2::Put32(page(f, 1) + v2::kFreeCountOffset, 7, v2::ByteOrder::Little); },
         [] { return std::string("INSERT INTO people(name) VALUES('new')"); },
         "page 1 counts 7 free pages, the free list holds 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = ReadFile(FixturePath("big.db"));
        c.damage(bytes);
        ScratchDir dir;
        const std::string path = dir.File("damaged.db");
        WriteFile(path, bytes);
        dbConnection connection(dbText(path));
        ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
        const std::string refused = QueryRows(connection, c.sql());
        EXPECT_NE(std::string::npos, (refused + dbBytes(connection.GetWarnings())).find(c.said))
            << refused << "\n" << dbBytes(connection.GetWarnings());
        EXPECT_EQ(0u, refused.find("error: ")) << refused;
        EXPECT_TRUE(bytes == ReadFile(path));
    }
}

} // namespace
