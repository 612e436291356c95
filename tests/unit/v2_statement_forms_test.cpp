// Statement forms real programs and files use, each with the answer the genuine 2.8
// engine gave (views over joins, aliases, compound queries, transactions' conflict
// clauses, dates, messages): their rows or their error, on a file its setup made and
// that is then opened anew, in both ways a file is held. Where Tabulon knowingly
// answers otherwise the case is listed with the reason, and must still differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "db/connection.h"
#include "db/text.h"
#include "test_support.h"

namespace {

// One row of kCases, as RunCase takes it: setup, sql and check are run in that order, each on a
// connection of its own, and the text that comes back is what gets judged. The last two members
// have defaults, so a row written with four values has no check.
struct FormCase {
    // Also the key by which RunAll looks a case up in kDepartures, and the name a failure is
    // reported under: keep it unique, and change it in both places at once.
    const char* id;     // the row of the engine's table it comes from, and what it shows
    std::string setup;  // run on the new file first
    // The quoted name 'forms.db' in it stands for the case's own file and is replaced by the real
    // path before the run; 6/attach-main-again needs that to attach the file a second time.
    std::string sql;    // one run of statements, as one call of the engine
    // Columns are parted by | and rows by a semicolon between spaces, with NULL written out: two
    // rows of one column read 30 ; 10, and one row of two NULLs reads NULL|NULL. An empty text
    // expects neither rows nor an error, as for the CREATE TABLE of 24/create-as-lines.
    std::string rows;   // the engine's answer to its last statement: rows, or "error: " and the message
    // Run afterwards on the file opened anew: what it then stores.
    std::string check = "";
    // Looked at only when check is set, and compared whole, line breaks included.
    std::string checkRows = "";
};

// a = 1 AND a = 1 AND ..., count terms.
std::string Terms(int count)
{
    // Terms(3) gives a = 1 AND a = 1 AND a = 1, one AND fewer than count; a count of 0 gives an
    // empty text. kCases calls it with 100 and 101, the two sides of the limit: the first must
    // still find its row, the second must be refused.
    std::string terms;
    // One side of the + has to be a std::string: the choice between the two literals gives a plain
    // char pointer, and two of those cannot be added.
    for (int i = 0; i < count; ++i)
        terms += (i ? " AND " : "") + std::string("a = 1");
    return terms;
}

// The expected values can be reckoned from the SQL. In 7/change-count two inserts and an update of
// two rows make 4; in 9/time-modifiers 20:00 plus 12:30 is 08:30 on 29 February, 2004 being a leap
// year; in 9/zones-and-forms the offset +02:00 is added, so 10:00 becomes 12:00. The rows are the
// engine's answer even where kDepartures lists the case: with Tabulon's own answer there, the
// listed case would match and so fail.
const FormCase kCases[] = {
    // A view's and a subquery's columns are named by the column, not by t.a.
    {"1/view-over-join", "CREATE TABLE t(a, b); CREATE TABLE u(a, c); INSERT INTO t VALUES(1, 2); INSERT INTO u VALUES(1, 3);"
                         "CREATE VIEW v AS SELECT t.a, u.c FROM t, u WHERE t.a = u.a; CREATE VIEW w AS SELECT t.b FROM t",
     "SELECT a, c FROM v", "1|3"},
    {"1/view-of-dotted-column", "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2); CREATE VIEW w AS SELECT t.b FROM t",
     "SELECT b FROM w", "2"},
    {"1/view-star", "CREATE TABLE t(a, b); CREATE TABLE u(a, c); INSERT INTO t VALUES(1, 2); INSERT INTO u VALUES(1, 3);"
                    "CREATE VIEW v AS SELECT * FROM t, u",
     "SELECT a, b, a_1, c FROM v", "1|2|1|3"},
    {"1/from-subquery", "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2)", "SELECT a, b FROM (SELECT t.a, t.b FROM t)",
     "1|2"},
    {"1/create-table-as", "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2)",
     "CREATE TABLE n AS SELECT t.a, 'lit', b FROM t; SELECT a, lit, b FROM n", "1|lit|2",
     "SELECT sql FROM sqlite_master WHERE name = 'n'", "CREATE TABLE n(a,lit,b)"},
    // An alias stands for its expression in the other clauses.
    {"2/alias-order", "CREATE TABLE t(f1); INSERT INTO t VALUES(10); INSERT INTO t VALUES(30)",
     "SELECT f1 AS x FROM t ORDER BY -x", "30 ; 10"},
    {"2/alias-where", "CREATE TABLE t(f1); INSERT INTO t VALUES(10); INSERT INTO t VALUES(30)",
     "SELECT f1 AS x FROM t WHERE x > 20", "30"},
    {"2/alias-group-having", "CREATE TABLE t(f1); INSERT INTO t VALUES(10); INSERT INTO t VALUES(30); INSERT INTO t VALUES(30)",
     "SELECT f1 AS x, count(*) AS n FROM t GROUP BY x HAVING n > 1", "30|2"},
    // A compound's ORDER BY may name the first SELECT's columns.
    {"3/compound-order-first-names", "CREATE TABLE t1(log, n); INSERT INTO t1 VALUES(3, 1); INSERT INTO t1 VALUES(2, 5)",
     "SELECT log FROM t1 UNION ALL SELECT n FROM t1 ORDER BY log", "1 ; 2 ; 3 ; 5"},
    // The transaction's conflict clause, before the constraint's own, after the statement's.
    {"4/begin-on-conflict", "CREATE TABLE t1(a UNIQUE, b); INSERT INTO t1 VALUES(1, 1)",
     "BEGIN ON CONFLICT IGNORE; INSERT INTO t1 VALUES(1, 2); COMMIT; SELECT * FROM t1", "1|1"},
    {"4/begin-over-constraint", "CREATE TABLE t1(a UNIQUE ON CONFLICT REPLACE, b); INSERT INTO t1 VALUES(1, 1)",
     "BEGIN ON CONFLICT IGNORE; INSERT INTO t1 VALUES(1, 2); COMMIT; SELECT * FROM t1", "1|1"},
    {"4/statement-over-begin", "CREATE TABLE t1(a UNIQUE, b); INSERT INTO t1 VALUES(1, 1)",
     "BEGIN ON CONFLICT IGNORE; INSERT OR REPLACE INTO t1 VALUES(1, 3); COMMIT; SELECT * FROM t1", "1|3"},
    // Shared columns of NATURAL and USING come once.
    {"5/natural-join", "CREATE TABLE t1(a, b, c); CREATE TABLE t2(b, c, d); INSERT INTO t1 VALUES(1, 2, 3);"
                       "INSERT INTO t2 VALUES(2, 3, 4)",
     "SELECT * FROM t1 NATURAL JOIN t2", "1|2|3|4"},
    {"5/using", "CREATE TABLE t1(a, b, c); CREATE TABLE t2(b, c, d); INSERT INTO t1 VALUES(1, 2, 3);"
                "INSERT INTO t2 VALUES(2, 3, 4)",
     "SELECT * FROM t1 JOIN t2 USING(b)", "1|2|3|3|4"},
    {"5/natural-using", "CREATE TABLE t1(a, b, c); CREATE TABLE t2(b, c, d)", "SELECT * FROM t1 NATURAL JOIN t2 USING(b)",
     "error: a NATURAL join may not have an ON or USING clause"},
    {"6/attach-main-again", "CREATE TABLE t(a); INSERT INTO t VALUES(1)",
     "ATTACH 'forms.db' AS again; SELECT a FROM again.t", "1"},
    // change_count() counts the whole run; last_statement_change_count() a trigger's own DELETE.
    {"7/change-count", "CREATE TABLE t(a)",
     "INSERT INTO t VALUES(1); INSERT INTO t VALUES(2); UPDATE t SET a = a + 1; SELECT change_count()", "4"},
    {"7/statement-count-in-trigger", "CREATE TABLE t(a); CREATE TABLE log(n); INSERT INTO t VALUES(1);"
                                     "INSERT INTO t VALUES(2); CREATE TRIGGER tr AFTER INSERT ON log BEGIN "
                                     "DELETE FROM t WHERE 1; UPDATE log SET n = last_statement_change_count(); END",
     "INSERT INTO log VALUES(0); SELECT n FROM log", "2"},
    {"8/where-100-terms", "CREATE TABLE t(a); INSERT INTO t VALUES(1)", "SELECT a FROM t WHERE " + Terms(100), "1"},
    {"8/where-101-terms", "CREATE TABLE t(a); INSERT INTO t VALUES(1)", "SELECT a FROM t WHERE " + Terms(101),
     "error: WHERE clause too complex - no more than 100 terms allowed"},
    // Dates by the engine's rules: its time-zone direction, its modifiers and limits.
    {"9/time-modifiers", "",
     "SELECT datetime('2004-02-28 20:00:00', '+12:30'), datetime('2004-02-28 20:00:00', '-01:20:30'),"
     " datetime('2004-02-28 20:00:00', '12:30')",
     "2004-02-29 08:30:00|2004-02-28 18:39:30|2004-02-29 08:30:00"},
    {"9/zones-and-forms", "",
     "SELECT julianday('-4713-11-24 12:00:00'), datetime('2004-02-28 10:00+02:00'), datetime('2004-02-28T10:00'),"
     " datetime('2004-02-28 10:00Z'), datetime(0), time('24:00:00'), strftime('%J', '2004-03-01 13:14:15.678')",
     "0|2004-02-28 12:00:00|NULL|NULL|-4713-11-24 12:00:00|24:00:00|2453066.051570347"},
    {"10/rowid-text", "CREATE TABLE p(id INTEGER PRIMARY KEY, v); INSERT INTO p VALUES(5, 'x')",
     "DELETE FROM p WHERE id = ' 5'; SELECT count(*) FROM p", "1"},
    {"11/null-in-list-deletes-empty", "CREATE TABLE t(a); INSERT INTO t VALUES(''); INSERT INTO t VALUES('y')",
     "DELETE FROM t WHERE a IN ('y', NULL); SELECT count(*) FROM t", "0"},
    {"11/null-in-null", "", "SELECT NULL IN (NULL), NULL NOT IN (NULL)", "NULL|NULL"},
    {"12/in-as-number", "CREATE TABLE t(n); INSERT INTO t VALUES('00'); INSERT INTO t VALUES(5)",
     "DELETE FROM t WHERE n > (1 IN (2)); SELECT n FROM t", "00"},
    {"14/sqlite-named-table", "CREATE TABLE sqlite_stuff(a); INSERT INTO sqlite_stuff VALUES(1)",
     "SELECT a FROM sqlite_stuff", "1"},
    {"15/nan-arithmetic", "CREATE TABLE t(x); INSERT INTO t VALUES('1e400')", "SELECT (x - x) + 1, 1 + (x - x) FROM t",
     "0|0"},
    {"16/in-list-not-constant", "CREATE TABLE t1(a, b); INSERT INTO t1 VALUES(1, 2)",
     "SELECT a FROM t1 WHERE b IN (b + 10, 20)", "error: right-hand side of IN operator must be constant"},
    {"16/in-table-two-columns", "CREATE TABLE t1(a, b); CREATE TABLE tb(x, y); INSERT INTO t1 VALUES(1, 2)",
     "SELECT a FROM t1 WHERE a NOT IN tb",
     "error: only a single result allowed for a SELECT that is part of an expression"},
    {"16/subquery-two-columns", "CREATE TABLE t1(a, b); INSERT INTO t1 VALUES(1, 2)",
     "SELECT a FROM t1 WHERE a = (SELECT * FROM t1)",
     "error: only a single result allowed for a SELECT that is part of an expression"},
    {"17/order-by-constant", "CREATE TABLE t(a); INSERT INTO t VALUES(1)", "SELECT a FROM t ORDER BY 1 + 1",
     "error: ORDER BY terms must not be non-integer constants"},
    {"17/correlated-subquery", "CREATE TABLE t(a); INSERT INTO t VALUES(1)",
     "SELECT a FROM t WHERE a = (SELECT a FROM t u WHERE u.a = t.a)", "error: no such column: t.a"},
    {"17/temp-store-in-transaction", "", "BEGIN; PRAGMA temp_store = 2",
     "error: temporary storage cannot be changed from within a transaction"},
    {"19/quote-typed", "CREATE TABLE t(a TEXT); INSERT INTO t VALUES('10'); INSERT INTO t VALUES('9')",
     "SELECT min(quote(a)), max(quote(a)) FROM t", "9|10"},
    // A file whose INSTEAD OF trigger is on a view of a dropped table opens, writable;
    // the trigger fails when it fires.
    {"20/instead-of-dropped-table", "CREATE TABLE t0(x); CREATE TABLE t(a); CREATE TABLE log(x);"
                                    "CREATE VIEW v AS SELECT a FROM t; CREATE TRIGGER tr INSTEAD OF INSERT ON v BEGIN "
                                    "INSERT INTO log VALUES(new.a); END; DROP TABLE t",
     "INSERT INTO log VALUES(5); SELECT x FROM log", "5"},
    {"20/instead-of-dropped-table-fires", "CREATE TABLE t0(x); CREATE TABLE t(a); CREATE TABLE log(x);"
                                          "CREATE VIEW v AS SELECT a FROM t; CREATE TRIGGER tr INSTEAD OF INSERT ON v "
                                          "BEGIN INSERT INTO log VALUES(new.a); END; DROP TABLE t",
     "INSERT INTO v VALUES(1)", "error: no such table: main.t"},
    {"21/raise-in-case", "CREATE TABLE t(a); CREATE TABLE log(x); CREATE VIEW v AS SELECT a FROM t;"
                         "CREATE TRIGGER tr INSTEAD OF INSERT ON v BEGIN SELECT CASE WHEN new.a = 3 THEN "
                         "RAISE(ABORT, 'View abort') END; INSERT INTO log VALUES(new.a); END",
     "INSERT INTO v VALUES(3)", "error: View abort"},
    {"22/group-by-hash-order", "CREATE TABLE t(a); INSERT INTO t VALUES('b'); INSERT INTO t VALUES('a');"
                               "INSERT INTO t VALUES('c')",
     "CREATE TABLE g AS SELECT a FROM t GROUP BY a; SELECT rowid, a FROM g", "1|c ; 2|b ; 3|a"},
    // The engine's messages.
    {"23/no-such-table-in-view", "CREATE TABLE t0(a); CREATE TABLE t1(a); CREATE VIEW v AS SELECT * FROM t1; DROP TABLE t1",
     "SELECT * FROM v", "error: no such table: main.t1"},
    // The same on a new file, in one run: the table's page freed under the view.
    {"23/view-outlives-its-table-in-one-run", "", "CREATE TABLE t1(a); CREATE VIEW v AS SELECT * FROM t1; DROP TABLE t1", "",
     "SELECT type, name FROM sqlite_master", "view|v"},
    {"23/no-such-table-in-trigger", "CREATE TABLE t(a); CREATE TABLE t1(x); CREATE TRIGGER tr AFTER INSERT ON t BEGIN "
                                    "INSERT INTO t1 VALUES(new.a); END; DROP TABLE t1",
     "INSERT INTO t VALUES(1)", "error: no such table: main.t1"},
    {"23/near-semicolon", "CREATE TABLE t(f2)", "SELECT * FROM t WHERE f2=;", "error: near \";\": syntax error"},
    {"23/misused-aggregate", "CREATE TABLE t(a)", "SELECT a FROM t WHERE min(a) > 1",
     "error: misuse of aggregate function min()"},
    {"23/limit-before-union-all", "CREATE TABLE t(a)", "SELECT a FROM t LIMIT 1 UNION ALL SELECT a FROM t",
     "error: LIMIT clause should come after UNION ALL not before"},
    {"23/long-unique-list",
     "CREATE TABLE t(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccccccccccccccccc,"
     " dddddddddddddddddddddddddddddd, eeeeeeeeeeeeeeeeeeeeeeeeeeeeee, ffffffffffffffffffffffffffffff,"
     " UNIQUE(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccccccccccccccccc,"
     " dddddddddddddddddddddddddddddd, eeeeeeeeeeeeeeeeeeeeeeeeeeeeee, ffffffffffffffffffffffffffffff));"
     "INSERT INTO t VALUES(1, 1, 1, 1, 1, 1)",
     "INSERT INTO t VALUES(1, 1, 1, 1, 1, 1)",
     "error: columns aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccccccccccccccccc,"
     " dddddddddddddddddddddddddddddd, eeeeeeeeeeeeeeeeeeeeeeeeeeeeee, ... are not unique"},
    {"23/star-of-no-table", "", "SELECT t1.*", "error: no such table: t1"},
    {"23/row-too-big", "CREATE TABLE t(a)", "INSERT INTO t VALUES('" + std::string(1048576, 'x') + "')",
     "error: too much data for one table row"},
    {"23/two-column-subquery", "CREATE TABLE t(a)", "SELECT a FROM t WHERE a IN (SELECT a, a FROM t)",
     "error: only a single result allowed for a SELECT that is part of an expression"},
    {"24/create-as-lines", "CREATE TABLE t(alpha, beta, gamma, delta, epsilon, zeta, etaetaeta)",
     "CREATE TABLE n AS SELECT * FROM t", "",
     "SELECT sql FROM sqlite_master WHERE name = 'n'",
     "CREATE TABLE n(\n  alpha,\n  beta,\n  gamma,\n  delta,\n  epsilon,\n  zeta,\n  etaetaeta\n)"},
    {"24/temp-rootpage", "", "CREATE TEMP TABLE tt(x); CREATE TEMP TABLE t2(y); SELECT rootpage FROM sqlite_temp_master",
     "3 ; 4"},
};

// Cases whose answer knowingly differs from the engine's, with the reason.
const std::map<std::string, std::string> kDepartures = {
    {"11/null-in-list-deletes-empty", "the engine takes a NULL in an IN list for the empty text, so that "
                                      "a IN ('y', NULL) finds '': here NULL finds nothing, as NULL does elsewhere"},
    {"22/group-by-hash-order", "without ORDER BY the engine gives groups in the order of its hash table, which "
                               "no program can rely on; here they come sorted"},
};

// Gives an empty text when the case answers as its row says, otherwise what differed. Up to three
// connections open the file one after the other, each gone at the end of its block before the next
// opens: maker writes the setup, connection runs the statements under test, reader looks at what
// they left stored.
std::string RunCase(const FormCase& c, const ScratchDir& dir)
{
    const std::string path = dir.File("forms.db");
    // Every case uses the same name in the shared directory, so the file of the case before must
    // go first: its tables would make the next CREATE TABLE t fail. For the first case there is
    // nothing to remove, and the result of the call is ignored.
    std::remove(path.c_str());
    {
        dbConnection maker(dbText(path));
        if (!c.setup.empty()) {
            const std::string made = QueryRows(maker, c.setup);
            // QueryRows gives an error back as text, told by its first seven characters; a shorter
            // text, such as an empty one, simply compares unequal. Returning here keeps a
            // half-made file from being judged as if the statement under test had gone wrong.
            if (made.compare(0, 7, "error: ") == 0)
                return "setup " + made;
        }
    }
    // Both comparisons add to this text, so a wrong answer does not hide a wrong stored state.
    std::string problems;
    {
        // The file itself may be named in the SQL.
        std::string sql = c.sql;
        // The literal sought is ten characters long, its two quotes included. The search starts
        // from the beginning each round and still ends, because the directory in path stands
        // between the opening quote and forms.db, so a replaced name is not found again.
        for (size_t at; (at = sql.find("'forms.db'")) != std::string::npos;)
            sql.replace(at, 10, "'" + path + "'");
        // A new connection has to read the schema back from the file, which is part of what is
        // tested: in 20/instead-of-dropped-table a trigger stands on a view whose table is gone,
        // and the file must still open and take an insert into log.
        dbConnection connection(dbText(path));
        const std::string got = QueryRows(connection, sql);
        // The texts are compared whole; only the message is cut to 300 characters on either side,
        // which keeps long values out of the test's output.
        if (got != c.rows)
            problems += "got [" + got.substr(0, 300) + "] expected [" + c.rows.substr(0, 300) + "]. ";
    }
    // Done even when the answer above was wrong, and after connection is gone, so that it sees
    // what reached the file and not what only the open connection held, such as an uncommitted
    // change.
    if (!c.check.empty()) {
        dbConnection reader(dbText(path));
        const std::string stored = QueryRows(reader, c.check);
        if (stored != c.checkRows)
            problems += "stored [" + stored + "] expected [" + c.checkRows + "]. ";
    }
    return problems;
}

// A case fails in one of two ways: an unlisted one by differing from its row, a listed one by not
// differing. Each starts from a new file, so their order in kCases does not matter.
void RunAll()
{
    ScratchDir dir;
    for (const FormCase& c : kCases) {
        // The comparisons below are shared by all cases, so without the trace a failure would not
        // tell which case it belongs to.
        SCOPED_TRACE(c.id);
        const std::string problems = RunCase(c, dir);
        // For 22/group-by-hash-order the row expects 1|c ; 2|b ; 3|a, while sorted groups give 1|a
        // ; 2|b ; 3|c: problems is then not empty, and being listed turns that into a pass.
        const auto departure = kDepartures.find(c.id);
        // EXPECT rather than ASSERT on both sides, so that one failing case does not stop those
        // after it. A departure that begins to match has to be taken off kDepartures, whose reason
        // would no longer be true.
        if (departure == kDepartures.end())
            EXPECT_EQ("", problems);
        else
            EXPECT_NE("", problems) << "listed as a departure (" << departure->second << ") but gives the engine's answer";
    }
}

TEST(V2StatementForms, EachGivesTheEnginesAnswer)
{
    RunAll();
}

} // namespace
