// What a version-2 file cannot hold is refused with a clear message, the file left as
// it was and the working copy read again; the genuine engine's verdicts on CREATE
// statements hold through the whole stack.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sqlite3.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/sql/grammar.h"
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
        std::string sql;
        const char* message;
    };
    const std::string large(1048576, 'x');
    const Case cases[] = {
        // Statements of SQLite 3's own dialect would write values as SQLite 3 makes them.
        {"WITH z(v) AS (SELECT 2.5 * 2) UPDATE t SET b = (SELECT v FROM z)", "near \"WITH\": syntax error"},
        {"SAVEPOINT s", "near \"SAVEPOINT\": syntax error"},
        {"REINDEX", "near \"REINDEX\": syntax error"},
        {"INSERT INTO t(rowid, a) VALUES(2147483648, 1)", "datatype mismatch"},
        {"INSERT INTO t(a) VALUES('" + large + "')",
         "too much data for one table row"},
        // 100 and 1e2 are one key to the 2.8 engine.
        {"INSERT INTO keyed(k) VALUES('1e2')", "column k is not unique"},
        {"CREATE TABLE x(a INTEGER PRIMARY KEY AUTOINCREMENT)", "near \"AUTOINCREMENT\": syntax error"},
        {"CREATE INDEX i ON t(a) WHERE a > 0", "near \"WHERE\": syntax error"},
        // SQLite 3 writes the new column into the stored text; the 2.8 engine could not parse it.
        {"ALTER TABLE t ADD COLUMN d DEFAULT (1)", "DEFAULT with an expression cannot be stored in a version 2 database"},
        {"ANALYZE", "near \"ANALYZE\": syntax error"},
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
        EXPECT_FALSE(result.Query(dbText(c.sql)));
        EXPECT_EQ(c.message, dbBytes(result.GetError()));
        dbResult end(&connection);
        end.Query("ROLLBACK");
        EXPECT_TRUE(before == ReadFile(path)) << "the file changed";
        // The working copy shows the file again.
        EXPECT_EQ("1", Count(connection, "SELECT count(*) FROM t WHERE b = 'one'"));
        EXPECT_EQ("3", Count(connection, "SELECT count(*) FROM sqlite_master"));
    }
}

// Each case runs through the connection on a copy of the corpus file: what the 2.8
// engine refused never reaches the file and is refused with the engine's message;
// what it accepted is stored, and the file then opens without a warning.
TEST(V2SaveRefusal, EveryCorpusVerdictHoldsThroughTheWholeStack)
{
    // Accepted by the engine, but nothing the working copy can hold, with the reason.
    const std::map<std::string, std::string> refused = {
        // The table would vanish when the engine opens the file.
        {"CREATE TABLE x AS SELECT a, a FROM t", "duplicate column name: a"},
        // The engine compared the second name with its quotes.
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END ; CREATE TRIGGER \"tr\" AFTER INSERT ON t BEGIN SELECT 1; END",
         "trigger \"tr\" already exists"},
        // The engine reads past the end of the text for the value.
        {"CREATE VIEW v AS SELECT 'never closed", "unrecognized token: \"'never closed\""},
    };
    ScratchDir dir;
    const std::string base = MakeCorpusFile(dir);
    const std::string path = dir.File("case.db");
    WriteFile(path, base);
    const std::vector<std::string> baseTexts = StoredTexts(path);
    for (const GrammarVerdict& verdict : LoadGrammarVerdicts()) {
        SCOPED_TRACE(verdict.sql);
        WriteFile(path, base);
        dbConnection connection(dbText(path));
        ASSERT_TRUE(connection.IsOpen());
        dbResult result(&connection);
        const bool ran = result.Query(dbText(verdict.sql));
        if (!verdict.ok) {
            EXPECT_FALSE(ran);
            EXPECT_EQ(verdict.engineMessage, dbBytes(result.GetError()));
            // Only TEMP objects, never written, may be made.
            EXPECT_EQ(baseTexts, StoredTexts(path));
            EXPECT_EQ("3", Count(connection, kWorkingObjects));
            continue;
        }
        const auto known = refused.find(verdict.sql);
        EXPECT_EQ(known == refused.end() ? "" : known->second, dbBytes(result.GetError()));
        // What the working copy now holds of the file's schema is what the file holds.
        const std::string objects = Count(connection, kWorkingObjects);
        dbConnection reopened(dbText(path));
        EXPECT_EQ("", dbBytes(reopened.GetWarnings()));
        EXPECT_EQ(objects, Count(reopened, kWorkingObjects));
    }
}

} // namespace
