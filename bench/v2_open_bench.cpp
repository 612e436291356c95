// Opening a 50 MB version-2 file: one table of 500,000 rows with two indexes and a
// few small tables. Prints the time and peak memory of the open, next to the time
// the same machine takes to copy the same rows (and build the same two indexes)
// into an in-memory SQLite 3 database from a prepared statement, which is the floor.
//
// The file is made with the program's own version-2 image builder. Each measurement
// runs in a fresh child process, so that its peak memory is its own.
// Usage: v2_open_bench (all figures) | make FILE | open FILE | floor
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "child_process.h"
#include "measures.h"
#include "v2_big_file.h"

namespace {

using namespace bigfile;

// Child: open the file as the window does and read a little from it.
int MeasureOpen(const std::string& path)
{
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    dbConnection connection(dbText(path));
    const double seconds = Seconds(start);
    if (!connection.IsOpen()) {
        std::fprintf(stderr, "open: %s\n", dbBytes(connection.GetError()).c_str());
        return 1;
    }
    dbResult result(&connection);
    if (!result.Query("SELECT count(*) FROM people WHERE city = 'City 7'") || result.GetRowCount() != 1)
        return 1;
    std::printf("open            %6.3f s   peak memory %6.1f MB\n", seconds, double(PeakKilobytes() - before) / 1024);
    return 0;
}

// Child: the same rows into an in-memory SQLite 3 database, then the same indexes.
int MeasureFloor()
{
    std::vector<Row> rows;
    rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i)
        rows.push_back(MakeRow(i));
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_open(":memory:", &db) == SQLITE_OK
        && sqlite3_exec(db, kPeopleSql, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "INSERT INTO people VALUES(?,?,?,?,?)", -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < kRows; ++i) {
        sqlite3_bind_int64(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, rows[size_t(i)].name.c_str(), int(rows[size_t(i)].name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, rows[size_t(i)].city.c_str(), int(rows[size_t(i)].city.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, rows[size_t(i)].age.c_str(), int(rows[size_t(i)].age.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, rows[size_t(i)].note.c_str(), int(rows[size_t(i)].note.size()), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    const double rowsSeconds = Seconds(start);
    ok = ok && sqlite3_exec(db, kCityIndexSql, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, kAgeIndexSql, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds = Seconds(start);
    sqlite3_close(db);
    if (!ok)
        return 1;
    std::printf("floor           %6.3f s   (rows %.3f s, then the two indexes)\n", seconds, rowsSeconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "open")
        return MeasureOpen(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "floor")
        return MeasureFloor();
    if (argc == 3 && std::string(argv[1]) == "make")  // keeps the file, for profiling
        return MakeFile(argv[2]) > 0 ? 0 : 1;

    char folder[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/big-v2.db";
    const auto start = std::chrono::steady_clock::now();
    const double size = double(MakeFile(path)) / (1024 * 1024);
    std::printf("version-2 file  %6.1f MB, %d rows in one table with two indexes, %d small tables (made in %.1f s)\n",
                size, kRows, kSmallTables, Seconds(start));
    std::printf("targets         open under 1.5 s, peak memory under %.0f MB (four times the file)\n", 4 * size);
    int failed = 0;
    for (int run = 0; run < 3; ++run)
        failed |= RunChild(argv[0], {"open", path});
    for (int run = 0; run < 3; ++run)
        failed |= RunChild(argv[0], {"floor"});
    unlink(path.c_str());
    rmdir(folder);
    return failed;
}
