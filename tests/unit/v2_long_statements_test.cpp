// Long statements on version-2 files: chains of 100,000 terms, 1,000-part compounds and
// 200 views nested in each other run (SQLite 3's parser would overflow on them written
// as nested calls), and beyond the 2.8 engine's own limits its messages are given,
// never a crash. Both ways a file is held.
#include <gtest/gtest.h>

#include <string>

#include "db/connection.h"
#include "db/text.h"
#include "test_support.h"

namespace {

std::string Repeated(const std::string& term, const std::string& separator, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? separator : "") + term;
    return out;
}

void RunLongStatements()
{
    ScratchDir dir;
    const std::string path = dir.File("long.db");
    {
        std::string views = "CREATE VIEW v0 AS SELECT a FROM t;";
        for (int i = 1; i <= 200; ++i)
            views += "CREATE VIEW v" + std::to_string(i) + " AS SELECT a FROM v" + std::to_string(i - 1) + ";";
        dbConnection maker(dbText(path));
        // A view of a long chain, which SQLite 3 could not read written as nested calls.
        views += "CREATE VIEW sums AS SELECT " + Repeated("a", " + ", 1000) + " AS s FROM t;";
        EXPECT_EQ("", QueryRows(maker, "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'); INSERT INTO t VALUES(2, 'y');"
                                       "CREATE INDEX ta ON t(a);" + views));
    }
    dbConnection connection(dbText(path));
    std::string unionAll, union1000;
    for (int i = 0; i < 1000; ++i) {
        unionAll += (i ? " UNION ALL " : "") + std::string("SELECT ") + std::to_string(i);
        union1000 += (i ? " UNION " : "") + std::string("SELECT ") + std::to_string(i % 300);
    }
    const struct {
        std::string sql;
        std::string rows;
    } cases[] = {
        {"SELECT " + Repeated("1", " + ", 100000), "100000"},
        // 2 to the 100,000th is an infinity, which the engine prints so.
        {"SELECT " + Repeated("a", " * ", 100000) + " FROM t ORDER BY a", "1 ; NaN"},
        {"SELECT length(" + Repeated("b", " || ", 100000) + ") FROM t WHERE a = 1", "100000"},
        {"SELECT count(*) FROM t WHERE " + Repeated("a = 7", " OR ", 100000) + " OR b = 'y'", "1"},
        {"SELECT " + Repeated("1", " AND ", 50000) + " AND 0, " + Repeated("0", " OR ", 50000) + " OR NULL", "0|NULL"},
        // Operators of every level in one chain, in the engine's order: || first, the bit
        // operators as one level.
        {"SELECT 1 - 0.5 * 2 + 3 || 'a', (1 - 0.5 * 2 + 3) || 'a', 6 & 3 | 8 << 1, 7 % 4 * 2 - 1 / 2.0",
         "3|3a|20|5.5"},
        // The engine's planner takes 100 terms, no more.
        {"SELECT b FROM t WHERE " + Repeated("a = 1", " AND ", 100), "x"},
        {"SELECT b FROM t WHERE " + Repeated("a = 1", " AND ", 101),
         "error: WHERE clause too complex - no more than 100 terms allowed"},
        {"DELETE FROM t WHERE " + Repeated("a = 1", " AND ", 60) + " AND (" + Repeated("a = 1", " AND ", 41) + ")",
         "error: WHERE clause too complex - no more than 100 terms allowed"},
        {"SELECT count(*) FROM (" + unionAll + ")", "1000"},
        {"SELECT count(*) FROM (" + union1000 + ")", "300"},
        {union1000 + " ORDER BY 1 DESC LIMIT 2", "299 ; 298"},
        {"SELECT a FROM v200 WHERE a IN (SELECT a FROM v150) ORDER BY a", "1 ; 2"},
        {"SELECT s FROM sums ORDER BY s", "1000 ; 2000"},
        // What cannot be written flat fails cleanly.
        {"SELECT " + Repeated("1", " = ", 100000), "error: parser stack overflow"},
        {"SELECT " + std::string(100000, '(') + "1" + std::string(100000, ')'), "error: parser stack overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.substr(0, 80));
        EXPECT_EQ(c.rows, QueryRows(connection, c.sql));
    }
    EXPECT_EQ("2", QueryRows(connection, "SELECT count(*) FROM t"));
}

TEST(V2LongStatements, RunOrFailCleanly)
{
    RunLongStatements();
}

} // namespace
