// Scans of a stored table that follow one of its trees: ORDER BY an indexed column (the
// grid's heading sort, with the rowid after it) read in the index's order, rows by rowid
// backwards, and statements that read no column (count(*)) over the smallest index.
// Each gives what the same statement gives on a twin table without indexes, sorted.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>

#include "db/connection.h"
#include "db/text.h"
#include "db/v2/store/store.h"
#include "test_support.h"

namespace {

// Values of every kind a numeric column holds: numbers written several ways (equal ones
// among them), texts that are no numbers, the empty text and NULL.
const char* const kValues[] = {"7", "007", "-3", "1e1", "10", "2.50", "abc", "", "NULL", "Abc", "-0", "9999999999"};

// Two tables of the same rows: indexed, and not.
std::string MakeFile(const ScratchDir& dir)
{
    const std::string path = dir.File("order.db");
    dbConnection connection(dbText(path));
    std::string sql = "BEGIN; CREATE TABLE indexed(n integer, t text, u); CREATE INDEX by_n ON indexed(n);"
                      "CREATE INDEX by_t ON indexed(t); CREATE INDEX by_tu ON indexed(t, u);"
                      "CREATE TABLE twin(n integer, t text, u);";
    for (int i = 0; i < 600; ++i) {
        const std::string n = kValues[(i * 7) % 12];
        const std::string value = n == "NULL" ? n : "'" + n + "'";
        const std::string row = "(" + value + ", 'text " + std::to_string(i * 13 % 47) + "', " + std::to_string(i % 3) + ")";
        sql += "INSERT INTO indexed VALUES" + row + "; INSERT INTO twin VALUES" + row + ";";
    }
    EXPECT_EQ("", QueryRows(connection, sql + "COMMIT"));
    return path;
}

class Statements {
public:
    explicit Statements(const std::string& path) { EXPECT_TRUE(m_store.Open(path, m_error)) << m_error; }

    bool Save()
    {
        const bool saved = m_store.Save(m_error);
        EXPECT_TRUE(saved) << m_error;
        return saved;
    }

    // The rows of the 2.8 statement; plan gets how SQLite 3 runs it.
    std::string Rows(const std::string& sql, std::string* plan = nullptr)
    {
        m_store.BeginText(sql);
        sqlite3_stmt* statement = nullptr;
        std::string rows;
        while (m_store.NextStatement(&statement, m_error) && statement) {
            if (plan)
                *plan += Plan(sqlite3_sql(statement));
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                    const unsigned char* text = sqlite3_column_text(statement, c);
                    rows += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
                }
                rows += "\n";
            }
            m_store.Finish(statement);
        }
        return m_error.empty() ? rows : "error: " + m_error;
    }

private:
    std::string Plan(const std::string& sql)
    {
        sqlite3_stmt* explain = nullptr;
        std::string plan;
        if (sqlite3_prepare_v2(m_store.Handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &explain, nullptr)
            != SQLITE_OK)
            return "cannot explain";
        while (sqlite3_step(explain) == SQLITE_ROW)
            plan += reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)) + std::string(";");
        sqlite3_finalize(explain);
        return plan;
    }

    v2::Store m_store;
    std::string m_error;
};

} // namespace

TEST(V2IndexOrder, OrderByAnIndexedColumnReadsTheIndexInItsOrder)
{
    ScratchDir dir;
    Statements run(MakeFile(dir));
    // Each as the grid sends it (rowid first, then the columns), with variations.
    const char* const kQueries[] = {
        "SELECT rowid,* FROM %s ORDER BY 2, 1 LIMIT 101",
        "SELECT rowid,* FROM %s ORDER BY 2 DESC, 1 DESC LIMIT 101",
        "SELECT rowid,* FROM %s ORDER BY 2, 1 LIMIT 101 OFFSET 250",
        "SELECT rowid,* FROM %s ORDER BY 2 DESC, 1 DESC LIMIT 101 OFFSET 550",
        "SELECT rowid,* FROM %s ORDER BY 3, 1 LIMIT 60",
        "SELECT rowid,* FROM %s ORDER BY 3 DESC, 1 DESC LIMIT 60 OFFSET 30",
        "SELECT rowid,* FROM %s ORDER BY t, u, rowid LIMIT 70",
        "SELECT rowid,* FROM %s WHERE n > 5 ORDER BY n, rowid LIMIT 40",
        "SELECT rowid,* FROM %s WHERE n < 'b' ORDER BY n DESC, rowid DESC LIMIT 40",
        "SELECT rowid,* FROM %s WHERE n = 7 ORDER BY n DESC, rowid DESC",
        "SELECT rowid,* FROM %s WHERE t >= 'text 3' AND t < 'text 4' ORDER BY t DESC, rowid DESC",
    };
    for (const char* query : kQueries) {
        SCOPED_TRACE(query);
        char indexed[200], twin[200];
        std::snprintf(indexed, sizeof indexed, query, "indexed");
        std::snprintf(twin, sizeof twin, query, "twin");
        std::string plan;
        const std::string rows = run.Rows(indexed, &plan);
        EXPECT_EQ(run.Rows(twin), rows);
        EXPECT_NE("", rows);
        EXPECT_EQ(std::string::npos, plan.find("TEMP B-TREE")) << plan;
    }
    // By the rowid backwards, as the grid pages a table sorted by it.
    std::string plan;
    EXPECT_EQ(run.Rows("SELECT rowid,* FROM twin WHERE rowid < 300 ORDER BY 1 DESC LIMIT 101"),
              run.Rows("SELECT rowid,* FROM indexed WHERE rowid < 300 ORDER BY 1 DESC LIMIT 101", &plan));
    EXPECT_EQ(std::string::npos, plan.find("TEMP B-TREE")) << plan;
}

TEST(V2IndexOrder, StatementsThatReadNoColumnWalkTheSmallestTree)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    Statements run(path);
    std::string plan;
    EXPECT_EQ("1\n", run.Rows("SELECT 1 FROM indexed LIMIT 1", &plan));
    EXPECT_NE(std::string::npos, plan.find("the count of the smallest index")) << plan;
    EXPECT_EQ("600\n", run.Rows("SELECT count(*) FROM indexed WHERE 1"));
    // What reads the rowid after all gets it in the table's order.
    EXPECT_EQ(run.Rows("SELECT rowid FROM twin"), run.Rows("SELECT rowid FROM indexed"));
    EXPECT_EQ("4\n5\n6\n", run.Rows("SELECT rowid FROM indexed LIMIT 3 OFFSET 3"));
    // Rows not saved yet count too: the changed pages are read from the cache, not the file.
    EXPECT_EQ("", run.Rows("INSERT INTO indexed SELECT * FROM twin"));
    EXPECT_EQ("1200\n", run.Rows("SELECT count(*) FROM indexed"));
    EXPECT_EQ("", run.Rows("DELETE FROM indexed"));
    run.Save();
    EXPECT_EQ("0\n", run.Rows("SELECT count(*) FROM indexed"));
    EXPECT_EQ("ok\n", run.Rows("PRAGMA integrity_check"));
}

// A bare count of a stored table is answered from the count of its smallest tree, read
// in no scan; any other form, or another kind of table, steps through rows as before.
TEST(V2IndexOrder, BareCountsOfStoredTablesScanNothing)
{
    ScratchDir dir;
    const std::string path = MakeFile(dir);
    WriteFile(dir.File("other.db"), ReadFile(path));
    Statements run(path);
    EXPECT_EQ("", run.Rows("ATTACH '" + dir.File("other.db") + "' AS other;"
                           "CREATE VIEW some AS SELECT * FROM indexed WHERE u = 1"));
    const struct {
        const char* before;  // run first
        const char* sql;
        const char* rows;
        bool scans;
    } kCases[] = {
        {"", "SELECT count(*) FROM indexed", "600\n", false},
        {"", "SELECT COUNT(*) AS n FROM twin", "600\n", false},  // no index: the table's own tree
        {"", "SELECT count(*) FROM main.indexed AS x LIMIT 5", "600\n", false},
        {"", "SELECT (SELECT count(*) FROM other.indexed) + 1", "601\n", false},
        {"", "SELECT count(*) FROM indexed LIMIT 0", "", false},
        {"", "SELECT count(*) FROM indexed WHERE n = 7", "100\n", true},
        {"", "SELECT count(*) + 1 FROM indexed", "601\n", true},
        {"", "SELECT count(n) FROM indexed", "550\n", true},
        {"", "SELECT count(*), min(u) FROM indexed", "600|0\n", true},
        {"", "SELECT count(*) FROM indexed GROUP BY u", "200\n200\n200\n", true},
        {"", "SELECT count(*) FROM some", "200\n", true},
        {"", "SELECT count(*) FROM indexed, other.twin WHERE indexed.rowid = other.twin.rowid", "600\n", true},
        // Changes not saved yet, a DELETE's index entries still waiting among them.
        {"BEGIN; DELETE FROM indexed WHERE u = 0", "SELECT count(*) FROM indexed", "400\n", false},
        {"INSERT INTO indexed SELECT * FROM twin LIMIT 7", "SELECT count(*) FROM indexed", "407\n", false},
        {"ROLLBACK", "SELECT count(*) FROM indexed", "600\n", false},
        {"CREATE TEMP TABLE scratch(a); INSERT INTO scratch VALUES(1)", "SELECT count(*) FROM scratch", "1\n", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ("", run.Rows(c.before));
        std::string plan;
        EXPECT_EQ(c.rows, run.Rows(c.sql, &plan));
        // What reads no table scans a constant row.
        for (size_t at; (at = plan.find("SCAN CONSTANT ROW")) != std::string::npos;)
            plan.erase(at, 17);
        EXPECT_EQ(c.scans, plan.find("SCAN") != std::string::npos) << plan;
    }
}
