/*
 * Tests v2::CheckStoredSql, which decides whether a CREATE text can be stored in a version 2
 * database. Its answers are held against recorded verdicts of the 2.8 engine, tables of
 * hand-picked statements, and the CREATE texts found in the fixtures. A StoredSchema carries state
 * from one call to the next: accepted statements add their objects to it, and later statements are
 * checked against them. Tests with independent cases therefore build a new schema for each one,
 * while tests of stored order keep one schema and depend on the sequence of calls. The form
 * without a schema judges a text on its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sqlite3.h>

#include "db/v2/sql/grammar.h"
#include "fixture_json.h"
#include "test_support.h"

namespace {

// An array rather than a pointer, so that sizeof in NamesConstruct gives its length plus the
// closing zero. The leading space separates it from the construct's name.
const char kCannotStore[] = " cannot be stored in a version 2 database";

// The database every case of the corpus was run on.
const char kCorpusSchemaSql[] = "CREATE TABLE t(a,b,c); CREATE TABLE u(x,y); CREATE VIEW w AS SELECT a,b FROM t;";

// Builds the schema by checking the corpus SQL itself, so the checker has to accept that text
// first. Callers take a new one for every case, since a checked CREATE adds its objects and would
// make names such as x or v clash in the next case.
v2::StoredSchema CorpusSchema()
{
    v2::StoredSchema schema;
    std::string message;
    EXPECT_TRUE(v2::CheckStoredSql(kCorpusSchemaSql, schema, message)) << message;
    return schema;
}

// Whether SQLite 3 refuses the text on that database: when it runs, or, for a view,
// when the view is first read.
bool RefusedBySqlite3(const std::string& sql)
{
    // A new in-memory database for each call, so nothing that one case creates is there for the
    // next.
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, kCorpusSchemaSql, nullptr, nullptr, nullptr));
    bool refused = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK;
    // find() == 0 means that the text starts with exactly this prefix. SQLite 3 creates "CREATE
    // VIEW v AS SELECT * FROM nosuch" without complaint and fails only on the SELECT, so views
    // need this second step.
    if (!refused && sql.find("CREATE VIEW v ") == 0)
        refused = sqlite3_exec(db, "SELECT * FROM v", nullptr, nullptr, nullptr) != SQLITE_OK;
    sqlite3_close(db);
    return refused;
}

// A refusal either names a known construct or carries the engine's own message.
bool NamesConstruct(const std::string& message)
{
    // True for "Partial indexes cannot be stored in a version 2 database", false for the general
    // "This statement cannot be stored ...". The size test has to come before compare: with a
    // message shorter than the suffix the subtraction would wrap around, and compare would throw
    // for a position past the end.
    return message.find("This statement") != 0 && message.size() > sizeof(kCannotStore)
        && message.compare(message.size() - (sizeof(kCannotStore) - 1), std::string::npos, kCannotStore) == 0;
}

} // namespace

// Each verdict ends in one of three branches: the engine accepted the text, only this checker
// accepted it, or both refused it. The two sets list the permitted differences, and they are
// checked in both directions, so an entry that no longer differs makes the test fail too.
TEST(V2Grammar, AgreesWithTheEngineOnEveryCorpusCase)
{
    // Errors the 2.8 engine raises only when a statement is typed, never when it loads
    // a stored text: a table made from a query runs the query; a new index's name is
    // looked up; a view's FROM clause is resolved. SQLite 3 refuses these itself.
    const std::set<std::string> refusedOnlyAtCreation = {
        "CREATE TABLE x AS SELECT zz FROM t",
        "CREATE TABLE x AS SELECT * FROM nosuch",
        "CREATE INDEX t ON t(a)",
        "CREATE VIEW v AS SELECT * FROM temp.t",
        "CREATE VIEW v AS SELECT * FROM t LEFT OUTER JOIN u USING(a)",
        "CREATE VIEW v AS SELECT * FROM t JOIN u ON a = x USING(a)",
        "CREATE VIEW v AS SELECT * FROM nosuch",
        "CREATE VIEW v AS SELECT a FROM t UNION SELECT x FROM nosuch",
    };
    // Accepted by the engine but refused here: the second trigger's quoted name slips
    // past the engine's check when typed, leaving two triggers of one name, one of
    // which a 2.8 program loses when it opens the file.
    const std::set<std::string> refusedOnPurpose = {
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END ; "
        "CREATE TRIGGER \"tr\" AFTER INSERT ON t BEGIN SELECT 1; END",
    };

    const std::vector<GrammarVerdict> verdicts = LoadGrammarVerdicts();
    // With an empty corpus the loop would check nothing and the test would pass.
    ASSERT_FALSE(verdicts.empty());
    for (const GrammarVerdict& verdict : verdicts) {
        SCOPED_TRACE(verdict.sql);
        // The corpus cases are independent of each other, so each starts from t, u and w alone.
        v2::StoredSchema schema = CorpusSchema();
        std::string message;
        const bool accepted = v2::CheckStoredSql(verdict.sql, schema, message);
        if (verdict.ok) {
            // For a text that is not in the set, count is 0 and acceptance is expected; for a
            // listed one the expected value turns to false.
            EXPECT_EQ(refusedOnPurpose.count(verdict.sql) == 0, accepted) << message;
        } else if (accepted) {
            // The checker may be more lenient than the engine only for the listed texts, and only
            // as long as SQLite 3 refuses them, so that they are still stopped.
            EXPECT_EQ(1u, refusedOnlyAtCreation.count(verdict.sql)) << "accepted, engine said: " << verdict.engineMessage;
            EXPECT_TRUE(RefusedBySqlite3(verdict.sql));
        } else {
            // A listed text that the checker refuses does not belong in the set; this keeps the
            // list exact.
            EXPECT_EQ(0u, refusedOnlyAtCreation.count(verdict.sql));
            // The checker puts its own words in front, so only the end is compared: for "no such
            // table: x" the message has to end in ": no such table: x".
            const std::string engineSays = ": " + verdict.engineMessage;
            // The size test guards the subtraction after it, as in NamesConstruct.
            const bool carriesEngineMessage = message.size() >= engineSays.size()
                && message.compare(message.size() - engineSays.size(), std::string::npos, engineSays) == 0;
            EXPECT_TRUE(carriesEngineMessage || NamesConstruct(message))
                << message << "\nengine said: " << verdict.engineMessage;
        }
    }
}

// Statements that SQLite 3 users may well write have to be refused with a message that names the
// construct, not with a bare syntax error. The tables and columns used come from the corpus
// schema, so that an unknown name is not the reason for the refusal.
TEST(V2Grammar, NamesTheSqlite3ConstructsThe28GrammarLacks)
{
    const struct {
        const char* sql;
        // Only a part of the expected message, looked up with find(); NamesConstruct checks how
        // the message begins and ends.
        const char* construct;
    } cases[] = {
        {"CREATE TABLE IF NOT EXISTS x(a)", "IF NOT EXISTS"},
        {"CREATE INDEX IF NOT EXISTS i ON t(a)", "IF NOT EXISTS"},
        {"CREATE TRIGGER IF NOT EXISTS tr AFTER INSERT ON t BEGIN SELECT 1; END", "IF NOT EXISTS"},
        {"CREATE TABLE x(a INTEGER PRIMARY KEY AUTOINCREMENT)", "AUTOINCREMENT"},
        {"CREATE TABLE x(a INTEGER PRIMARY KEY) WITHOUT ROWID", "WITHOUT ROWID"},
        {"CREATE TABLE x(a INT) STRICT", "STRICT"},
        {"CREATE TABLE x(a, b GENERATED ALWAYS AS (a * 2) STORED)", "Generated columns"},
        {"CREATE TABLE x(a, b AS (a * 2))", "Generated columns"},
        {"CREATE TABLE x(a DEFAULT (datetime('now')))", "DEFAULT with an expression"},
        {"CREATE TABLE x(a CONSTRAINT d DEFAULT 0)", "constraint name before DEFAULT"},
        {"CREATE TABLE x(a COLLATE 'nocase')", "COLLATE with a quoted name"},
        {"CREATE TABLE x(a REFERENCES u ON DELETE NO ACTION)", "NO ACTION"},
        {"CREATE INDEX i ON t(a COLLATE nocase)", "COLLATE on index columns"},
        {"CREATE TABLE x(a, UNIQUE(a COLLATE nocase))", "COLLATE on key columns"},
        {"CREATE INDEX i ON t(lower(a))", "Expression indexes"},
        {"CREATE INDEX i ON t(a + 1)", "Expression indexes"},
        {"CREATE INDEX i ON t(a) WHERE a > 0", "Partial indexes"},
        {"CREATE INDEX main.i ON t(a)", "Database names before the name"},
        {"CREATE TABLE main.x(a)", "Database names before the name"},
        {"CREATE VIRTUAL TABLE x USING fts3(a)", "Virtual tables"},
        {"CREATE VIEW v(p, q) AS SELECT a, b FROM t", "Column lists on views"},
        {"CREATE VIEW v AS WITH c(n) AS (SELECT 1) SELECT n FROM c", "WITH"},
        {"CREATE VIEW v AS VALUES(1)", "VALUES as a query"},
        {"CREATE VIEW v AS SELECT CAST(a AS INTEGER) FROM t", "CAST"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE EXISTS (SELECT 1 FROM u)", "EXISTS"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE NOT EXISTS (SELECT 1 FROM u)", "EXISTS"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a LIKE 'x' ESCAPE '!'", "ESCAPE"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a REGEXP 'x'", "REGEXP"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a MATCH 'x'", "MATCH"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a IS b", "IS with a value other than NULL"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a IS TRUE", "IS TRUE"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a IS NOT DISTINCT FROM b", "IS DISTINCT FROM"},
        {"CREATE VIEW v AS SELECT a COLLATE nocase FROM t", "COLLATE in an expression"},
        {"CREATE VIEW v AS SELECT (a, b) = (1, 2) FROM t", "Row values"},
        {"CREATE VIEW v AS SELECT count(DISTINCT a) FROM t", "DISTINCT in a function call"},
        {"CREATE VIEW v AS SELECT count(*) OVER () FROM t", "Window functions"},
        {"CREATE VIEW v AS SELECT count(*) FILTER (WHERE a > 0) FROM t", "FILTER"},
        {"CREATE VIEW v AS SELECT a FROM t ORDER BY a NULLS FIRST", "NULLS FIRST"},
        {"CREATE VIEW v AS SELECT a -> 'x' FROM t", "->"},
        {"CREATE VIEW v AS SELECT a ->> 'x' FROM t", "->"},
        {"CREATE VIEW v AS SELECT * FROM t INDEXED BY i", "INDEXED BY"},
        {"CREATE VIEW v AS SELECT * FROM t NOT INDEXED", "NOT INDEXED"},
        {"CREATE VIEW v AS SELECT * FROM t RIGHT JOIN u ON a = x", "RIGHT and FULL joins"},
        {"CREATE VIEW v AS SELECT * FROM t FULL OUTER JOIN u ON a = x", "RIGHT and FULL joins"},
        {"CREATE VIEW v AS SELECT a FROM t LIMIT 1 + 1", "LIMIT with an expression"},
        {"CREATE VIEW v AS SELECT a FROM t LIMIT ?", "LIMIT with an expression"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a = X'41'", "Blob literals"},
        {"CREATE TABLE x(a DEFAULT X'00')", "Blob literals"},
        {"CREATE VIEW v AS SELECT .5", "digit on both sides of the point"},
        {"CREATE VIEW v AS SELECT 5.", "digit on both sides of the point"},
        {"CREATE VIEW v AS SELECT 0x1F + 1", "Hexadecimal integers"},
        {"CREATE VIEW v AS SELECT :name", "Named parameters"},
        {"CREATE VIEW v AS SELECT ?1", "Numbered parameters"},
        {"CREATE TABLE `x`(a)", "Backtick quotes"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO u VALUES(1, 2) ON CONFLICT DO NOTHING; END", "Upserts"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u RETURNING x; END", "RETURNING"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO u VALUES(1, 2), (3, 4); END", "Several VALUES rows"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET x = 1 FROM t; END", "UPDATE ... FROM"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO main.u VALUES(1, 2); END", "tables of trigger statements"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO u DEFAULT VALUES; END", "DEFAULT VALUES"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u LIMIT 1; END", "ORDER BY and LIMIT on UPDATE and DELETE"},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET (x, y) = (1, 2); END", "Column lists in SET"},
        {"EXPLAIN CREATE TABLE x(a)", "EXPLAIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Many cases create the same names, x, v, i or tr; a shared schema could refuse one for a
        // clash of names instead of its construct.
        v2::StoredSchema schema = CorpusSchema();
        std::string message;
        EXPECT_FALSE(v2::CheckStoredSql(c.sql, schema, message));
        // Finding the word is not enough, since a general syntax error may quote it from the SQL.
        // The next check therefore rules out messages that begin with "This statement".
        EXPECT_NE(std::string::npos, message.find(c.construct)) << message;
        EXPECT_TRUE(NamesConstruct(message)) << message;
    }
}

// The cases use the form without a schema, so the views may read from t although no t was defined.
// Comments count as white space here, also when the text ends inside a line comment.
TEST(V2Grammar, WhiteSpaceTheCorpusCannotHold)
{
    const struct {
        const char* sql;
        bool ok;
    } cases[] = {
        {"CREATE TABLE x(\n\ta INTEGER,\r\n\tb TEXT\f)", true},
        {"CREATE TABLE x(a -- to the line end\n, b)", true},
        {"CREATE TABLE x(a) \v", true},   // a vertical tab inside a run of white space
        {"CREATE TABLE x(a)\v", false},   // but it cannot start one
        {"CREATE VIEW v AS SELECT a FROM t /* note */", true},
        {"CREATE VIEW v AS SELECT a FROM t -- note", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string message;
        EXPECT_EQ(c.ok, v2::CheckStoredSql(c.sql, message)) << message;
    }
}

// Shows what each form of CheckStoredSql can know. The first half passes no schema; the second
// half builds one step by step, so its statements cannot be reordered freely.
TEST(V2Grammar, ChecksAgainstOtherObjectsNeedTheSchema)
{
    std::string message;
    // Without the schema only what the text itself shows is checked.
    EXPECT_TRUE(v2::CheckStoredSql("CREATE INDEX i ON nosuch(zz)", message)) << message;
    // INSTEAD OF is meant for views, but without a schema nothing tells whether t is a table or a
    // view, so the text passes. The empty trigger body is accepted as well.
    EXPECT_TRUE(v2::CheckStoredSql("CREATE TRIGGER tr INSTEAD OF INSERT ON t BEGIN END", message)) << message;
    // Names that begin with sqlite_ are refused here on the text alone, whether they are the table
    // to index, the table to create or the table of a trigger.
    EXPECT_FALSE(v2::CheckStoredSql("CREATE INDEX i ON sqlite_master(name)", message));
    EXPECT_FALSE(v2::CheckStoredSql("CREATE TABLE sqlite_master(a)", message));
    EXPECT_FALSE(v2::CheckStoredSql("CREATE TRIGGER tr AFTER INSERT ON sqlite_stuff BEGIN END", message));

    // Stored texts checked in their stored order build the schema the engine loads.
    v2::StoredSchema schema;
    // Refused because x is not in the schema yet. The refused index leaves nothing behind: the
    // list below creates an index named i once x exists.
    EXPECT_FALSE(v2::CheckStoredSql("CREATE INDEX i ON x(a)", schema, message));
    EXPECT_EQ("This statement cannot be stored in a version 2 database: no such table: x", message);
    // Each statement needs those before it: the index and the view need x, the trigger needs the
    // view v, and j needs y. X(b) finds x(a, B) because names ignore case. The columns of y come
    // from a query and are not known to the checker, so an index on y may name any column.
    for (const char* sql : {"CREATE TABLE x(a, B)", "CREATE INDEX i ON X(b)", "CREATE VIEW v AS SELECT a FROM x",
                            "CREATE TRIGGER tr INSTEAD OF DELETE ON v BEGIN DELETE FROM x; END",
                            "CREATE TABLE y AS SELECT * FROM x", "CREATE INDEX j ON y(anything)"}) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(v2::CheckStoredSql(sql, schema, message)) << message;
    }
    const struct {
        const char* sql;
        const char* error;
    } refused[] = {
        {"CREATE TABLE X(c)", "table X already exists"},
        {"CREATE VIEW I AS SELECT 1", "there is already an index named I"},
        {"CREATE INDEX k ON x(c)", "table x has no column named c"},
        {"CREATE INDEX k ON v(a)", "views may not be indexed"},
        {"CREATE TRIGGER TR AFTER DELETE ON x BEGIN END", "trigger TR already exists"},
        {"CREATE TRIGGER t2 BEFORE DELETE ON v BEGIN END", "cannot create BEFORE trigger on view: v"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.sql);
        EXPECT_FALSE(v2::CheckStoredSql(c.sql, schema, message));
        // The whole message is compared, including the name in the case in which it was typed:
        // "table X already exists", not x.
        EXPECT_EQ(std::string("This statement cannot be stored in a version 2 database: ") + c.error, message);
    }
    // The statements before a refused one have taken effect, as in the engine.
    EXPECT_FALSE(v2::CheckStoredSql("CREATE TABLE z(a); CREATE TABLE z(b)", schema, message));
    // The call before was refused at its second statement, but z(a) was already in the schema. Had
    // the whole text been undone, this CREATE would be accepted.
    EXPECT_FALSE(v2::CheckStoredSql("CREATE TABLE z(c)", schema, message));
}

// Covers texts that are not CREATE statements and texts of extreme size. A single foreign
// statement refuses the whole text, even after a valid CREATE TABLE.
TEST(V2Grammar, RefusesWhatIsNoStoredCreateStatement)
{
    const struct {
        // A std::string, because the long cases are put together at run time.
        std::string sql;
        const char* message;
    } cases[] = {
        {"SELECT 1", "Only CREATE TABLE, INDEX, VIEW and TRIGGER statements can be stored in a version 2 database"},
        {"CREATE TABLE x(a); DROP TABLE x", "Only CREATE TABLE, INDEX, VIEW and TRIGGER statements can be stored in a version 2 database"},
        // Nesting deep enough to exhaust the stack is refused, not followed.
        {"CREATE VIEW v AS SELECT " + std::string(100000, '(') + "1" + std::string(100000, ')'),
         "This statement cannot be stored in a version 2 database: parser stack overflow"},
        {"CREATE VIEW v AS SELECT * FROM " + std::string(100000, '(') + "t" + std::string(100000, ')'),
         "This statement cannot be stored in a version 2 database: parser stack overflow"},
        // A comment left open is named by its start only.
        {"CREATE TABLE x(a /*" + std::string(1000, 'c'),
         "This statement cannot be stored in a version 2 database: near \"/*ccc"},
    };
    for (const auto& c : cases) {
        // Two of the texts are over 200,000 characters long; the trace shows only the first 60.
        SCOPED_TRACE(c.sql.substr(0, 60));
        std::string message;
        EXPECT_FALSE(v2::CheckStoredSql(c.sql, message));
        // The expected text is only the start of the message, so what follows, such as the rest of
        // the quoted comment, is left open.
        EXPECT_EQ(0u, message.find(c.message)) << message;
        // Makes sure that a message does not repeat its input: the open comment alone has 1000
        // letters.
        EXPECT_LT(message.size(), 300u);
    }
}

// These texts were stored by the engine itself, so a refusal here would mean that the checker is
// too strict for existing files.
TEST(V2Grammar, KeepsEveryTextTheEngineStoredInTheFixtures)
{
    const std::vector<std::string> documents = FixtureDocuments();
    ASSERT_FALSE(documents.empty());
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const JsonValue fixture = ParseJson(ReadFile(FixturePath(document)));
        // Loaded as the engine loads a schema: every table before what refers to it.
        v2::StoredSchema schema;
        // Going through the types one after the other makes the order of the document's objects
        // irrelevant. Views come before triggers because an INSTEAD OF trigger is checked against
        // its view.
        for (const char* type : {"table", "view", "index", "trigger"}) {
            for (const JsonValue& object : fixture["objects"].items) {
                // Objects without SQL, such as automatic indexes, have no text to check.
                if (object["type"].text != type || object["sql"].IsNull())
                    continue;
                SCOPED_TRACE(object["sql"].text);
                std::string message;
                EXPECT_TRUE(v2::CheckStoredSql(object["sql"].text, schema, message)) << message;
            }
        }
    }
}
