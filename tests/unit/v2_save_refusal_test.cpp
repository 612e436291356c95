// What a version-2 file cannot hold is refused with a clear message, the file left as
// it was and the working copy read again; the genuine engine's verdicts on CREATE
// statements hold through the whole stack.
#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/grammar.h"
#include "test_support.h"
#include "v2_save_check.h"

namespace {

// The objects of the file's schema the working copy holds, its own automatic indexes left out.
const char kWorkingObjects[] = "SELECT count(*) FROM main.sqlite_master WHERE name NOT LIKE 'sqlite_%'";

const char kCorpusSchemaSql[] = "CREATE TABLE t(a,b,c); CREATE TABLE u(x,y); CREATE VIEW w AS SELECT a,b FROM t;";

// A version-2 file holding the corpus schema, made by this program's own writer.
std::string MakeCorpusFile(const ScratchDir& dir)
{
    const std::string path = dir.File("corpus.db");
    dbConnection connection(dbText(path));
    dbResult result(&connection);
    EXPECT_TRUE(result.Query(kCorpusSchemaSql)) << dbBytes(result.GetError());
    return ReadFile(path);
}

std::vector<std::string> StoredTexts(const std::string& path)
{
    std::string problems;
    const v2test::StoredFile file = v2test::ReadStoredFile(path, problems);
    EXPECT_EQ("", problems);
    std::vector<std::string> texts;
    for (const v2::MasterRow& row : file.master)
        texts.push_back(row.type + " " + row.name + ": " + row.sql);
    return texts;
}

std::string Count(dbConnection& connection, const std::string& sql)
{
    dbResult result(&connection);
    if (!result.Query(dbText(sql)) || result.GetRowCount() != 1)
        return "error: " + dbBytes(result.GetError());
    return result.GetCell(0, 0);
}

TEST(V2SaveRefusal, WhatTheFormatCannotHoldLeavesTheFileAsItWas)
{
    struct Case {
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        {"UPDATE t SET b = 'a' || char(0) || 'b'", "a value containing a zero byte cannot be stored in a version 2 database"},
        {"INSERT INTO t(rowid, a) VALUES(2147483648, 1)",
         "table t: rowid 2147483648 cannot be stored in a version 2 database, which holds rowids from -2147483648 to 2147483647"},
        {"INSERT INTO t(a) VALUES(printf('%.*c', 1048576, 'x'))",
         "too much data for one table row: 1048586 bytes, a version 2 database holds at most 1048576"},
        // 100 and 1e2 are one key to the 2.8 engine; SQLite 3 takes the text '1e2' for another value.
        {"INSERT INTO keyed(k) VALUES('1e2')",
         "column k is not unique: a version 2 database takes numbers of equal value, such as 100 and 1e2, for one key"},
        {"CREATE TABLE x(a INTEGER PRIMARY KEY AUTOINCREMENT)", "AUTOINCREMENT cannot be stored in a version 2 database"},
        {"CREATE INDEX i ON t(a) WHERE a > 0", "Partial indexes cannot be stored in a version 2 database"},
        // SQLite 3 writes the new column into the stored text; the 2.8 engine could not parse it.
        {"ALTER TABLE t ADD COLUMN d DEFAULT (1)", "DEFAULT with an expression cannot be stored in a version 2 database"},
        {"ANALYZE", "ANALYZE cannot be stored in a version 2 database"},
        {"BEGIN; VACUUM", "cannot VACUUM from within a transaction"},
    };
    ScratchDir dir;
    const std::string path = dir.File("refusals.db");
    {
        dbConnection maker(dbText(path));
        dbResult result(&maker);
        ASSERT_TRUE(result.Query("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'one');"
                                 "CREATE TABLE keyed(k UNIQUE); INSERT INTO keyed VALUES(100)"))
            << dbBytes(result.GetError());
    }
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        dbResult result(&connection);
        EXPECT_FALSE(result.Query(c.sql));
        EXPECT_EQ(c.message, dbBytes(result.GetError()));
        dbResult end(&connection);
        end.Query("ROLLBACK");
        EXPECT_TRUE(before == ReadFile(path)) << "the file changed";
        // The working copy shows the file again.
        EXPECT_EQ("1", Count(connection, "SELECT count(*) FROM t WHERE b = 'one'"));
        EXPECT_EQ("2", Count(connection, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"));
    }
}

// Whether SQLite 3 itself refuses the text on the corpus schema.
bool RefusedBySqlite3(const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, kCorpusSchemaSql, nullptr, nullptr, nullptr));
    const bool refused = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK;
    sqlite3_close(db);
    return refused;
}

// Each case runs through the connection on a copy of the corpus file: what the 2.8
// engine refused never reaches the file; what it accepted is stored, unless SQLite 3
// itself refuses it (those are listed here), and the file then opens without a warning.
TEST(V2SaveRefusal, EveryCorpusVerdictHoldsThroughTheWholeStack)
{
    const std::set<std::string> refusedBySqlite3 = {
        "CREATE INDEX i ON main.t(a)",
        "CREATE INDEX i ON t(a) ON CONFLICT REPLACE",
        "CREATE TABLE sqlite_stuff(a)",
        "CREATE TABLE x(a CHECK(a) ON CONFLICT ABORT, b NULL ON CONFLICT ROLLBACK)",
        "CREATE TABLE x(a CHECK(nosuchfunction(zz) AND yy))",
        "CREATE TABLE x(a, b, CHECK a > b)",
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN END",
        // The first trigger is made and stored; SQLite 3 refuses the second of the same name.
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END ; CREATE TRIGGER \"tr\" AFTER INSERT ON t BEGIN SELECT 1; END",
        "CREATE TRIGGER tr AFTER INSERT ON t FOR EACH STATEMENT BEGIN SELECT 1; END",
        "CREATE UNIQUE INDEX i ON t(a, b) ON CONFLICT IGNORE",
        "CREATE VIEW v AS SELECT 'never closed",
        "CREATE VIEW v AS SELECT * FROM t ON a = 1",
        "CREATE VIEW v AS SELECT * FROM t OUTER JOIN u",
        "CREATE VIEW v AS SELECT 1e",
        "CREATE VIEW v AS SELECT ?",
        "CREATE VIEW v AS SELECT a FROM t ORDER BY a UNION SELECT x FROM u",
        "CREATE VIEW v AS SELECT a FROM t WHERE a IN (1,,2)",
        "CREATE VIEW v AS SELECT count(*) FROM t GROUP BY ORDER BY 1",
        "CREATE VIEW v AS SELECT substr(a, 1,) FROM t",
    };
    ScratchDir dir;
    const std::string base = MakeCorpusFile(dir);
    const std::string path = dir.File("case.db");
    WriteFile(path, base);
    const std::vector<std::string> baseTexts = StoredTexts(path);
    std::set<std::string> sawRefusedBySqlite3;
    for (const GrammarVerdict& verdict : LoadGrammarVerdicts()) {
        SCOPED_TRACE(verdict.sql);
        WriteFile(path, base);
        dbConnection connection(dbText(path));
        ASSERT_TRUE(connection.IsOpen());
        dbResult result(&connection);
        const bool ran = result.Query(dbText(verdict.sql));
        if (!verdict.ok) {
            // Only TEMP objects, never written, may be made.
            EXPECT_EQ(baseTexts, StoredTexts(path));
            EXPECT_EQ("3", Count(connection, kWorkingObjects));
            // Where SQLite 3 would have taken it, the refusal is the recogniser's, as it names the construct.
            std::string message;
            if (ran || RefusedBySqlite3(verdict.sql) || v2::CheckStoredSql(verdict.sql, message))
                continue;
            EXPECT_EQ(message, dbBytes(result.GetError()));
            continue;
        }
        if (!ran) {
            EXPECT_TRUE(RefusedBySqlite3(verdict.sql)) << dbBytes(result.GetError());
            sawRefusedBySqlite3.insert(verdict.sql);
        }
        // What the working copy now holds of the file's schema is what the file holds.
        const std::string objects = Count(connection, kWorkingObjects);
        dbConnection reopened(dbText(path));
        EXPECT_EQ("", dbBytes(reopened.GetWarnings()));
        EXPECT_EQ(objects, Count(reopened, kWorkingObjects));
    }
    EXPECT_EQ(refusedBySqlite3, sawRefusedBySqlite3);
}

} // namespace
