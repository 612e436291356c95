// Bulk work on version-2 files through tabulon-sql, as whole processes, at several file
// sizes (v2_bulk_file.h: one table of 3,500 rows a megabyte with two indexes): a 10%
// UPDATE and DELETE, 10,000 INSERTs, GROUP BY, SELECT * to /dev/null, VACUUM,
// count(*), the grid's heading sort on an indexed column, a small read, and what a
// one-cell UPDATE writes. Beside each: SQLite 3 alone on a version-3 copy of the same
// rows (made by VACUUM INTO), and at 500 MB the 2.8 engine's own figures as measured
// for issue 27 (that engine cannot run here).
//
// Each figure is the median of interleaved runs (edits on a fresh copy each time);
// peak memory is the largest of them. Outputs of read-only work are compared with the
// version-3 copy's (and with the other build's): a fast wrong answer shows as one.
// (Not GROUP BY's: avg() prints one digit more in the 2.8 engine's way.)
//
// Usage: v2_bulk_bench [--vs OTHER_TABULON_SQL] [--runs N] [MB ...]
//   MB: the file sizes, 5 200 500 unless given. --vs: the same runs of another build (of
//   today's main, say), interleaved with this one's, with the ratio this / that.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "v2_bulk_file.h"

extern char** environ;

namespace {

constexpr int kInserts = 10000;
constexpr double kPageCacheMegabytes = 2;  // the pager's clean pages

struct Run {
    double seconds = 0;
    double peakMb = 0;
    double writtenKb = 0;  // what the process handed to write calls: the file and its journal
    bool ok = false;
};

// Runs the command with standard input from input (none: /dev/null) and standard output
// to output; its wall time, peak memory and bytes written. posix_spawn copies nothing of
// this process, so the child's peak is its program's own.
Run Spawn(const std::vector<std::string>& command, const std::string& input, const std::string& output)
{
    Run run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    siginfo_t info = {};
    if (!spawned || waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) != 0)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The finished child's counts stay readable until it is reaped.
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string word;
    long long value = 0;
    while (io >> word >> value)
        if (word == "wchar:")
            run.writtenKb = double(value) / 1024;
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    run.peakMb = double(usage.ru_maxrss) / 1024;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

// A digest of a file's bytes (outputs can be as large as the database).
std::string Digest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint64_t hash = 1469598103934665603ull, size = 0;
    std::string head;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const size_t got = size_t(in.gcount());
        if (head.size() < 60)
            head.append(buffer, std::min(got, 60 - head.size()));
        for (size_t i = 0; i < got; ++i)
            hash = (hash ^ uint8_t(buffer[i])) * 1099511628211ull;
        size += got;
    }
    for (char& c : head)
        c = c == '\n' ? ' ' : c;
    return std::to_string(size) + " bytes, " + std::to_string(hash) + ": " + head;
}

void Copy(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The 1024-byte pages in which two files differ, pages only one of them has included.
long ChangedPages(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    char x[1024], y[1024];
    long changed = 0;
    for (;;) {
        first.read(x, sizeof x);
        second.read(y, sizeof y);
        const std::streamsize gotX = first.gcount(), gotY = second.gcount();
        if (gotX == 0 && gotY == 0)
            return changed;
        changed += gotX != gotY || std::memcmp(x, y, size_t(gotX)) != 0;
    }
}

struct Work {
    std::string name;
    std::string sql;         // as the argument; empty: standard input from inputFile
    bool edits = false;      // each run on a fresh copy of the file
    bool compare = false;    // the output must be the version-3 copy's
    double engine = 0;       // the 2.8 engine's seconds at 500 MB (issue 27); 0: not measured
    double engineV3 = 0;     // SQLite 3's there, for the record
};

struct Figures {
    double seconds = NAN, peakMb = 0, writtenKb = 0;
    bool failed = false;
    std::string output;  // the digest of the first run's
};

std::string g_work;       // the scratch folder
std::string g_inputFile;  // the 10,000 INSERTs
int g_runs = 5;
int g_wrong = 0;

// The commands, each runs times in turn, on copyOf copied to copy first when edits.
std::vector<Figures> Measure(const std::vector<std::vector<std::string>>& commands, const std::vector<std::string>& files,
                             bool edits, bool fromInput)
{
    std::vector<Figures> figures(commands.size());
    std::vector<std::vector<double>> seconds(commands.size());
    for (int run = 0; run < g_runs; ++run)
        for (size_t c = 0; c < commands.size(); ++c) {
            std::vector<std::string> command = commands[c];
            if (edits) {
                const std::string copy = g_work + "/edited.db";
                Copy(files[c], copy);
                std::replace(command.begin(), command.end(), files[c], copy);
            }
            const std::string output = g_work + "/output";
            const Run done = Spawn(command, fromInput ? g_inputFile : "", output);
            figures[c].failed = figures[c].failed || !done.ok;
            seconds[c].push_back(done.seconds);
            figures[c].peakMb = std::max(figures[c].peakMb, done.peakMb);
            figures[c].writtenKb = std::max(figures[c].writtenKb, done.writtenKb);
            if (run == 0)
                figures[c].output = Digest(output);
        }
    for (size_t c = 0; c < commands.size(); ++c)
        figures[c].seconds = Median(seconds[c]);
    return figures;
}

std::string Time(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return "-";
    char text[32];
    if (seconds < 0.1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1000);
    else
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string Number(const char* format, double value)
{
    if (std::isnan(value) || value <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Shown(const Figures& figures)
{
    return figures.failed ? "failed" : Time(figures.seconds);
}

// Columns: this build, its peak, [the other build, its peak], SQLite 3, [2.8], ratios.
void Header(bool other, bool engine)
{
    std::printf("%-44s %10s %9s", "", "this", "peak");
    if (other)
        std::printf(" %10s %9s", "before", "peak");
    std::printf(" %10s", "v3");
    if (engine)
        std::printf(" %10s", "2.8");
    std::printf("   %s\n", other ? (engine ? "this/before this/v3 this/2.8" : "this/before this/v3")
                                 : (engine ? "this/v3 this/2.8" : "this/v3"));
}

void Line(const Work& work, const std::vector<Figures>& figures, bool other, bool engine)
{
    const Figures& mine = figures[0];
    const Figures& v3 = figures.back();
    std::printf("%-44s %10s %9s", work.name.c_str(), Shown(mine).c_str(), Number("%.1f MB", mine.peakMb).c_str());
    if (other)
        std::printf(" %10s %9s", Shown(figures[1]).c_str(), Number("%.1f MB", figures[1].peakMb).c_str());
    std::printf(" %10s", Shown(v3).c_str());
    if (engine)
        std::printf(" %10s", Time(work.engine).c_str());
    if (other)
        std::printf("   %7s", Number("%.2fx", mine.seconds / figures[1].seconds).c_str());
    std::printf("   %7s", Number("%.2fx", mine.seconds / v3.seconds).c_str());
    if (engine)
        std::printf("   %7s", work.engine > 0 ? Number("%.2fx", mine.seconds / work.engine).c_str() : "-");
    std::printf("\n");
    if (work.compare && !mine.failed && mine.output != v3.output) {
        ++g_wrong;
        std::printf("  !! the output differs from the version-3 copy's: %s... against %s...\n",
                    mine.output.c_str(), v3.output.c_str());
    }
    if (other && !mine.failed && !figures[1].failed && mine.output != figures[1].output) {
        ++g_wrong;
        std::printf("  !! the output differs from the other build's\n");
    }
    std::fflush(stdout);
}

// New rows as a program adds them: their values after those there (so the indexes grow
// at their ends, as the table does), each statement with its own literals.
std::string InsertsText()
{
    std::string text = "BEGIN;\n";
    for (int i = 1; i <= kInserts; ++i)
        text += "INSERT INTO main(n, r, t, p) VALUES(" + std::to_string(2000000 + i) + ", '" + std::to_string(i % 1000)
            + ".25', 'u" + std::to_string(100000 + i) + "', 'new row " + std::to_string(i) + "');\n";
    return text + "COMMIT;\n";
}

// The version-3 copy of the file, made by this build's VACUUM INTO and kept beside it.
std::string Version3Copy(const std::string& v2)
{
    const std::string v3 = v2.substr(0, v2.size() - 3) + "-v3.db";
    if (std::filesystem::exists(v3))
        return v3;
    const std::string partial = v3 + ".part";
    std::filesystem::remove(partial);
    if (!Spawn({TABULON_SQL_PROGRAM, v2, "VACUUM INTO '" + partial + "'"}, "", "/dev/null").ok) {
        std::fprintf(stderr, "cannot make the version-3 copy %s\n", v3.c_str());
        std::exit(1);
    }
    std::filesystem::rename(partial, v3);
    return v3;
}

void Size(int megabytes, const std::vector<std::string>& programs)
{
    const auto start = std::chrono::steady_clock::now();
    // Built in a child, so that this process stays small.
    const std::string v2 = bulkfile::CachedPath(megabytes);
    const pid_t builder = fork();
    if (builder == 0)
        _exit(bulkfile::Cached(megabytes) == v2 ? 0 : 1);
    int status = 0;
    if (builder < 0 || waitpid(builder, &status, 0) != builder || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cannot make %s\n", v2.c_str());
        std::exit(1);
    }
    const std::string v3 = Version3Copy(v2);
    const double built = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool engine = megabytes == 500;
    const bool other = programs.size() > 1;
    const int rows = bulkfile::RowsFor(megabytes);
    std::printf("\n== %d MB: %s, %.1f MB, %d rows%s; version-3 copy %.1f MB\n", megabytes, v2.c_str(),
                double(std::filesystem::file_size(v2)) / 1048576, rows,
                built > 1 ? (", made in " + Number("%.0f s", built)).c_str() : "",
                double(std::filesystem::file_size(v3)) / 1048576);
    Header(other, engine);

    const std::vector<Work> works = {
        {"UPDATE main SET r = r + 1 WHERE id % 10 = 0", "UPDATE main SET r = r + 1 WHERE id % 10 = 0", true, false,
         1.31, 0.77},
        {"DELETE FROM main WHERE id % 10 = 0", "DELETE FROM main WHERE id % 10 = 0", true, false, 3.4, 1.8},
        {"10,000 INSERTs in BEGIN...COMMIT", "", true, false, 0.04, 0.04},
        {"SELECT n % 100, count(*), avg(r) ... GROUP BY", "SELECT n % 100, count(*), avg(r) FROM main GROUP BY n % 100",
         false, false, 0.51, 0.45},
        {"SELECT * FROM main", "SELECT * FROM main", false, true, 0.79, 0.79},
        {"VACUUM", "VACUUM", true, false, 25, 1.4},
        {"SELECT count(*) FROM main", "SELECT count(*) FROM main", false, true, 0.25, 0.0065},
        {"heading sort on n: ORDER BY 3, 1 LIMIT 101", "SELECT rowid,* FROM main ORDER BY 3, 1 LIMIT 101", false, true,
         4.2, 0.0027},
        {"  descending: ORDER BY 3 DESC, 1 DESC", "SELECT rowid,* FROM main ORDER BY 3 DESC, 1 DESC LIMIT 101", false,
         true, 0, 0},
        {"  second page: ... LIMIT 101 OFFSET 100", "SELECT rowid,* FROM main ORDER BY 3, 1 LIMIT 101 OFFSET 100",
         false, true, 0, 0},
        {"open + first 100 rows", "SELECT rowid,* FROM main LIMIT 101", false, true, 0.001, 0.0016},
        {"lookup by t (index)", "SELECT * FROM main WHERE t = 't4242'", false, true, 0.001, 0.0016},
        {"SELECT 1", "SELECT 1", false, true, 0.001, 0},
    };
    for (const Work& work : works) {
        std::vector<std::vector<std::string>> commands;
        std::vector<std::string> files;
        for (const std::string& program : programs) {
            commands.push_back({program, v2});
            files.push_back(v2);
        }
        commands.push_back({TABULON_SQLITE3_FLOOR, v3});
        files.push_back(v3);
        if (!work.sql.empty())
            for (auto& command : commands)
                command.push_back(work.sql);
        Line(work, Measure(commands, files, work.edits, work.sql.empty()), other, engine);
    }

    // What a one-cell UPDATE writes, as the grid sends it: bytes handed to write calls
    // (the file and its journal), and the pages of the file that changed.
    std::printf("%-44s %10s %9s", "one-cell UPDATE writes", "this", "pages");
    if (other)
        std::printf(" %10s %9s", "before", "pages");
    std::printf(" %10s %9s\n", "v3", "pages");
    const std::string copy = g_work + "/edited.db";
    for (const char* sql : {"UPDATE \"main\" SET \"r\" = '7.25' WHERE rowid = 4242",
                            "UPDATE \"main\" SET \"n\" = '5' WHERE rowid = 4242"}) {
        std::printf("  %-42s", std::strchr(sql, '"') + 7);
        std::vector<std::string> commands = programs;
        commands.push_back(TABULON_SQLITE3_FLOOR);
        for (size_t c = 0; c < commands.size(); ++c) {
            const std::string& file = c + 1 == commands.size() ? v3 : v2;
            Copy(file, copy);
            const Run done = Spawn({commands[c], copy, sql}, "", "/dev/null");
            std::printf(" %10s %9ld", done.ok ? Number("%.1f KB", done.writtenKb).c_str() : "failed",
                        ChangedPages(file, copy));
        }
        std::printf("\n");
    }
    std::filesystem::remove(copy);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> programs = {TABULON_SQL_PROGRAM};
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--vs" && i + 1 < argc)
            programs.push_back(argv[++i]);
        else if (word == "--runs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            g_runs = std::atoi(argv[++i]);
        else if (std::atoi(argv[i]) > 0)
            sizes.push_back(std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: v2_bulk_bench [--vs OTHER_TABULON_SQL] [--runs N] [MB ...]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {5, 200, 500};
    char folder[] = "/tmp/tabulon-bulk-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_work = folder;
    g_inputFile = g_work + "/inserts.sql";
    std::ofstream(g_inputFile) << InsertsText();
    std::printf("this: %s\n", TABULON_SQL_PROGRAM);
    if (programs.size() > 1)
        std::printf("before: %s\n", programs[1].c_str());
    std::printf("medians of %d interleaved runs; peaks the largest; target for peak memory: %.0f MB\n", g_runs,
                64 + kPageCacheMegabytes);
    for (int megabytes : sizes)
        Size(megabytes, programs);
    std::filesystem::remove_all(g_work);
    if (g_wrong > 0)
        std::printf("\n%d outputs differ\n", g_wrong);
    return g_wrong == 0 ? 0 : 1;
}
