// Execute on a large table: a last query read with the row cap against the whole
// result that a second, uncapped run would read, and a long text of updates.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

#include "db/connection.h"
#include "db/result.h"
#include "sql/execute.h"

namespace {

// Used only in the printed line; the SQL in MakeDatabase spells out the same 200000, so the two
// must change together.
constexpr int kRows = 200000;

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool MakeDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return false;
    // The recursion tests the previous value, so it ends after producing 200000. The printf pads
    // each number with zeros to 60 digits, which makes every row carry a note of that width: row 7
    // gets 59 zeros and a 7.
    const char* sql =
        "CREATE TABLE big(id integer, name text, note text);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)"
        " INSERT INTO big SELECT i, 'name ' || i, printf('%.60d', i) FROM n;";
    const bool made = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

} // namespace

int main()
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char folder[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/big.db";
    if (!MakeDatabase(path)) {
        std::fprintf(stderr, "cannot make %s\n", path.c_str());
        return 1;
    }
    dbConnection connection(path);
    if (!connection.IsOpen()) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    const dbRunReport capped = RunStatements(&connection, "select * from big", 100);
    std::printf("last query of %d rows, row limit 100: %.4f s, %d rows held, more rows: %s\n", kRows,
                Seconds(start), capped.m_lastRows->GetRowCount(), capped.m_lastRows->HasMoreRows() ? "yes" : "no");

    start = std::chrono::steady_clock::now();
    dbResult whole(&connection);
    whole.Query("select * from big");
    std::printf("the same query read whole: %.4f s, %d rows held\n", Seconds(start), whole.GetRowCount());

    start = std::chrono::steady_clock::now();
    // The delete matches no row, so the table stays whole for the updates below; it is there only
    // so that the select is no longer the last statement.
    const dbRunReport notLast = RunStatements(&connection, "select * from big; delete from big where 0", 100);
    std::printf("the query followed by another statement: %.4f s, rows kept: %s\n", Seconds(start),
                notLast.m_lastRows ? "some" : "none");

    // The text is built before the clock restarts, so joining strings is not timed. Rows went into
    // the new table in order, so rowids 1 to 2000 exist, and each update finds its row by rowid
    // without a scan.
    std::string updates;
    for (int i = 1; i <= 2000; ++i)
        updates += "update big set name = 'x' where rowid = " + std::to_string(i) + ";\n";
    start = std::chrono::steady_clock::now();
    const dbRunReport run = RunStatements(&connection, updates, 100);
    std::printf("2000 updates in one text: %.4f s, %s\n", Seconds(start), run.m_failed ? "failed" : "all succeeded");

    std::filesystem::remove_all(folder);
    return 0;
}
