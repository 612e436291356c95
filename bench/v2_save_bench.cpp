// Writing version-2 files back: the 50 MB file of the open benchmark saved after one
// changed cell, with the time of opening it beside; and an Execute run of 10,000
// INSERT statements on a version-2 file, which saves once at its end.
// Each measurement runs in a fresh child process.
// Usage: v2_save_bench (all figures) | save FILE | inserts FILE
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "sql/execute.h"
#include "child_process.h"
#include "v2_big_file.h"

namespace {

constexpr int kInserts = 10000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Single(dbConnection& connection, const char* sql)
{
    dbResult result(&connection);
    return result.Query(sql) && result.GetRowCount() == 1 ? result.GetCell(0, 0) : "";
}

// Child: open the file, change one cell (the statement writes the file back at once),
// and check what a fresh open reads.
int MeasureSave(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    dbConnection connection(dbText(path));
    const double open = Seconds(start);
    if (!connection.IsOpen())
        return 1;
    const auto saving = std::chrono::steady_clock::now();
    dbResult result(&connection);
    if (!result.Query("UPDATE people SET note = 'changed' WHERE id = 250000")) {
        std::fprintf(stderr, "save: %s\n", dbBytes(result.GetError()).c_str());
        return 1;
    }
    const double save = Seconds(saving);
    dbConnection again(dbText(path));
    if (Single(again, "SELECT note FROM people WHERE id = 250000") != "changed")
        return 1;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("one cell        open %6.3f s   save %6.3f s   (save / open %.2f)   peak memory %6.1f MB\n", open, save,
                save / open, double(usage.ru_maxrss) / 1024);
    return 0;
}

// Child: 10,000 INSERT statements run as Execute runs them.
int MeasureInserts(const std::string& path)
{
    dbConnection connection(dbText(path));
    dbResult create(&connection);
    if (!create.Query("CREATE TABLE log(id integer primary key, at text, message text, level)"))
        return 1;
    wxString text;
    for (int i = 1; i <= kInserts; ++i)
        text += wxString::Format("INSERT INTO log(at, message, level) VALUES('2026-12-22 10:%02d', 'message %d', %d);\n",
                                 i % 60, i, i % 5);
    const auto start = std::chrono::steady_clock::now();
    const dbRunReport report = RunStatements(&connection, text, 100);
    const double seconds = Seconds(start);
    dbConnection again(dbText(path));
    if (report.m_failed || Single(again, "SELECT count(*) FROM log") != std::to_string(kInserts)) {
        std::fprintf(stderr, "inserts: %s\n", dbBytes(report.m_messages.Right(200)).c_str());
        return 1;
    }
    std::printf("%d inserts  %6.3f s   (one Execute run, the file written once)\n", kInserts, seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "save")
        return MeasureSave(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "inserts")
        return MeasureInserts(argv[2]);

    char folder[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string big = std::string(folder) + "/big-v2.db";
    const std::string small = std::string(folder) + "/log-v2.db";
    const double size = double(bigfile::MakeFile(big)) / (1024 * 1024);
    std::printf("version-2 file  %6.1f MB, %d rows in one table with two indexes\n", size, bigfile::kRows);
    std::printf("targets         save under 1.5 s and at most twice the open; %d inserts under 1 s\n", kInserts);
    int failed = 0;
    for (int run = 0; run < 3; ++run)
        failed |= RunChild(argv[0], {"save", big});
    for (int run = 0; run < 3; ++run) {
        unlink(small.c_str());
        failed |= RunChild(argv[0], {"inserts", small});
    }
    unlink(big.c_str());
    unlink(small.c_str());
    rmdir(folder);
    return failed;
}
