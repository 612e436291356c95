// Statements that come again with other literals are translated and prepared once, and
// do exactly what each would do translated on its own, whatever kind its literals are.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/text.h"
#include "db/v2/store/store.h"
#include "test_support.h"

namespace {

const char kSchema[] = "CREATE TABLE t(a integer, b text, c); CREATE INDEX t_a ON t(a); CREATE TABLE u(x UNIQUE)";

std::string MakeFile(const ScratchDir& dir, const std::string& name)
{
    const std::string path = dir.File(name);
    dbConnection connection(dbText(path));
    EXPECT_EQ("", QueryRows(connection, kSchema));
    return path;
}

// Runs each statement as a text of its own, as tabulon-sql does; the statements handed
// out, and the first error.
std::vector<sqlite3_stmt*> RunEach(v2::Store& store, const std::vector<std::string>& statements, std::string& error)
{
    std::vector<sqlite3_stmt*> handed;
    for (const std::string& sql : statements) {
        store.BeginText(sql);
        sqlite3_stmt* statement = nullptr;
        std::string failure;
        while (store.NextStatement(&statement, failure) && statement) {
            handed.push_back(statement);
            if (!store.CheckStatement(statement, failure) || sqlite3_step(statement) != SQLITE_DONE) {
                if (failure.empty())
                    failure = store.EngineError(sqlite3_errmsg(store.Handle()));
                store.Finish(statement);
                break;
            }
            store.AfterStatement(statement, true, failure);
            store.Finish(statement);
        }
        if (error.empty() && !failure.empty())
            error = sql + ": " + failure;
        if (!store.Save(failure) && error.empty())
            error = failure;
    }
    return handed;
}

} // namespace

TEST(V2StatementCache, EachStatementDoesWhatItDoesAlone)
{
    // Literals of every kind in one shape, one after the other: numbers written bare and
    // kept as text (007, 1.50, 1e3, -0, past 32 bits), texts that look like numbers,
    // quotes, and the forms whose text the translation takes as it is (0, '').
    // Each shape comes at least twice, with literals of the same and of other kinds.
    const std::vector<std::string> statements = {
        "INSERT INTO t VALUES(1, 'one', 2.50)",
        "INSERT INTO t VALUES(2, 'two', 3.75)",
        "INSERT INTO t VALUES(007, 'it''s', 3)",
        "INSERT INTO t VALUES(8, '5', 1e3)",
        "INSERT INTO t VALUES(0, '', 9)",
        "INSERT INTO t VALUES(10, 'x', 0)",
        "INSERT INTO t VALUES(-0, '12', 99999999999)",
        "INSERT INTO t VALUES(-6, '0.10', 2147483648)",
        "INSERT INTO t VALUES(-5, 'x', '007')",
        "UPDATE t SET c = c || '!' WHERE a = 7",
        "UPDATE t SET c = c || '?' WHERE a = 8",
        "UPDATE t SET c = 'changed' WHERE a = 1",
        "UPDATE t SET c = 'again' WHERE a = 2",
        "UPDATE t SET b = b + 1 WHERE rowid = 4",
        "UPDATE t SET b = b + 1.5 WHERE rowid = 5",
        "UPDATE t SET b = b / 2 WHERE rowid = 6",
        "UPDATE t SET b = b / 4 WHERE rowid = 7",
        "DELETE FROM t WHERE a = -5",
        "DELETE FROM t WHERE a = -500",
        "DELETE FROM t WHERE b = 'nothing'",
        "DELETE FROM t WHERE b = 'none'",
        "INSERT INTO u VALUES('1')",
        "INSERT OR IGNORE INTO u VALUES('1')",
        "INSERT OR IGNORE INTO u VALUES('2')",
    };
    ScratchDir dir;
    const std::string kept = MakeFile(dir, "kept.db");
    v2::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(kept, error)) << error;
    RunEach(store, statements, error);
    ASSERT_EQ("", error);

    // All in one text, where a statement known by its shape is passed over unread: each
    // still ends where it ends, with empty statements and comments between them.
    std::string text;
    for (const std::string& sql : statements)
        text += sql + (text.size() % 3 ? ";\n" : "; ; -- done\n");
    const std::string together = MakeFile(dir, "together.db");
    v2::Store oneText;
    ASSERT_TRUE(oneText.Open(together, error)) << error;
    RunEach(oneText, {text}, error);
    ASSERT_EQ("", error);

    // The same statements, each in a store of its own.
    const std::string alone = MakeFile(dir, "alone.db");
    for (const std::string& sql : statements) {
        v2::Store own;
        ASSERT_TRUE(own.Open(alone, error)) << error;
        RunEach(own, {sql}, error);
        ASSERT_EQ("", error);
    }
    dbConnection a(dbText(kept)), b(dbText(alone)), c(dbText(together));
    for (const char* rows : {"SELECT rowid, a, b, c FROM t", "SELECT x FROM u"}) {
        EXPECT_EQ(QueryRows(b, rows), QueryRows(a, rows));
        EXPECT_EQ(QueryRows(b, rows), QueryRows(c, rows));
        EXPECT_NE("", QueryRows(a, rows));
    }
}

TEST(V2StatementCache, AShapeIsPreparedOnceUntilTheSchemaChanges)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir, "db");
    v2::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(path, error)) << error;
    const std::vector<sqlite3_stmt*> first =
        RunEach(store, {"INSERT INTO t VALUES(1, 'a', 'b')", "INSERT INTO t VALUES(2, 'c', 'd')",
                    "INSERT INTO t VALUES(3, 'e', 'f')"},
            error);
    ASSERT_EQ("", error);
    ASSERT_EQ(3u, first.size());
    // The first is translated as it is; the others run the statement made of its shape.
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(first[1], first[2]);
    // A new index changes what an INSERT does: the shape is translated again.
    RunEach(store, {"CREATE UNIQUE INDEX t_b ON t(b)"}, error);
    const std::vector<sqlite3_stmt*> after =
        RunEach(store, {"INSERT INTO t VALUES(4, 'g', 'h')", "INSERT INTO t VALUES(5, 'a', 'i')"}, error);
    EXPECT_EQ("INSERT INTO t VALUES(5, 'a', 'i'): column b is not unique", error);
    ASSERT_EQ(2u, after.size());
    EXPECT_NE(first[1], after[1]);
    dbConnection connection(dbText(path));
    EXPECT_EQ("1|a ; 2|c ; 3|e ; 4|g", QueryRows(connection, "SELECT a, b FROM t"));
}

TEST(V2StatementCache, AKeptStatementStillMayNotWriteAReadOnlyFile)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir, "db");
    const std::string before = ReadFile(path);
    v2::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(path, error, true)) << error;
    for (int i = 0; i < 3; ++i) {
        std::string failure;
        RunEach(store, {"INSERT INTO t VALUES(" + std::to_string(i + 1) + ", 'a', 'b')"}, failure);
        EXPECT_NE(std::string::npos, failure.find("attempt to write a readonly database")) << failure;
    }
    EXPECT_TRUE(before == ReadFile(path));
}
