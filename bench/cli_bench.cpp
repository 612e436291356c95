// tabulon-sql as whole processes, as people run it:
// - its start: --version, and FILE "SELECT 1" on a small version-2 file, beside a process
//   that links SQLite 3 alone and runs the same query on a version-3 file (the floor:
//   what any program that opens a database with the library pays);
// - 10,000 INSERTs in one BEGIN...COMMIT text on standard input, on a small file and on
//   the large one (each run on a fresh copy);
// - SELECT * of the large file to /dev/null in every output format, and the same with an
//   eighth of its rows: the peak memory must not grow with the result.
// And in this process: the cutting of the 10,000 INSERTs into statements.
//
// Usage: cli_bench [--vs OTHER_TABULON_SQL] [MB]
//   MB: the large file's size, 50 unless given. --vs: the same runs of another build (of
//   today's main, say), interleaved with this one's, in a column of their own with the
//   ratio this build / that one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "db/text.h"
#include "sql/statement_split.h"
#include "sql/statements.h"
#include "v2_paged_file.h"

extern char** environ;

namespace {

constexpr int kStartRuns = 200;
constexpr int kRuns = 5;
constexpr int kInserts = 10000;
constexpr int kSmallRows = 1000;  // a file of some 200 KB, held whole

struct Figures {
    double seconds = 0;   // the median run
    double peakMb = 0;    // the largest
    bool failed = false;
};

// Runs the program with the arguments, standard input from input (none: /dev/null)
// and standard output to output; its wall time and peak memory.
bool Spawn(const std::vector<std::string>& arguments, const std::string& input, const std::string& output,
           double& seconds, long& peakKb)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    int status = 0;
    struct rusage usage = {};
    const bool waited = spawned && wait4(child, &status, 0, &usage) == child;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    peakKb = usage.ru_maxrss;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each command runs times times, the commands in turn, so that the machine's drift
// falls on all of them alike. before: called ahead of every run, outside its time.
std::vector<Figures> Measure(const std::vector<std::vector<std::string>>& commands, int times,
                             const std::string& input = "", const std::function<void()>& before = nullptr)
{
    std::vector<std::vector<double>> seconds(commands.size());
    std::vector<Figures> figures(commands.size());
    for (int run = 0; run < times; ++run)
        for (size_t c = 0; c < commands.size(); ++c) {
            if (before)
                before();
            double time = 0;
            long peak = 0;
            if (!Spawn(commands[c], input, "/dev/null", time, peak))
                figures[c].failed = true;
            seconds[c].push_back(time);
            figures[c].peakMb = std::max(figures[c].peakMb, double(peak) / 1024);
        }
    for (size_t c = 0; c < commands.size(); ++c)
        figures[c].seconds = Median(seconds[c]);
    return figures;
}

std::string Shown(const Figures& figures, bool seconds)
{
    if (figures.failed)
        return "failed";
    char text[64];
    if (seconds)
        std::snprintf(text, sizeof text, figures.seconds < 0.1 ? "%.2f ms" : "%.3f s",
                      figures.seconds < 0.1 ? figures.seconds * 1000 : figures.seconds);
    else
        std::snprintf(text, sizeof text, "%.1f MB", figures.peakMb);
    return text;
}

std::string Ratio(double a, double b)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", b > 0 ? a / b : 0.0);
    return text;
}

void Header(const std::string& other)
{
    std::printf("\n%-52s %12s %10s", "", "this build", "peak");
    if (!other.empty())
        std::printf(" %12s %10s %7s %7s", "other", "peak", "time", "memory");
    std::printf("\n");
}

// One line: this build's figures and, with another build, its figures and the ratios.
void Line(const std::string& name, const std::vector<Figures>& figures)
{
    std::printf("%-52s %12s %10s", name.c_str(), Shown(figures[0], true).c_str(), Shown(figures[0], false).c_str());
    if (figures.size() > 1)
        std::printf(" %12s %10s %7s %7s", Shown(figures[1], true).c_str(), Shown(figures[1], false).c_str(),
                    Ratio(figures[0].seconds, figures[1].seconds).c_str(),
                    Ratio(figures[0].peakMb, figures[1].peakMb).c_str());
    std::printf("\n");
    std::fflush(stdout);
}

// The same arguments for each program.
std::vector<std::vector<std::string>> ForEach(const std::vector<std::string>& programs,
                                              const std::vector<std::string>& arguments)
{
    std::vector<std::vector<std::string>> commands;
    for (const std::string& program : programs) {
        commands.push_back({program});
        commands.back().insert(commands.back().end(), arguments.begin(), arguments.end());
    }
    return commands;
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string Inserts()
{
    std::string text = "BEGIN;\n";
    for (int i = 1; i <= kInserts; ++i)
        text += "INSERT INTO people(name, city, age, note) VALUES('new " + std::to_string(i) + "', 'City "
            + std::to_string(i % 250) + "', " + std::to_string(i % 97) + ", 'x');\n";
    return text + "COMMIT;\n";
}

// The best of a few runs of work in this process, in milliseconds.
double BestMilliseconds(const std::function<void()>& work)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    std::string other;
    int megabytes = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--vs" && i + 1 < argc)
            other = argv[++i];
        else if (std::atoi(argv[i]) > 0)
            megabytes = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: cli_bench [--vs OTHER_TABULON_SQL] [MB]\n");
            return 2;
        }
    }
    std::vector<std::string> programs = {TABULON_SQL_PROGRAM};
    if (!other.empty())
        programs.push_back(other);
    char folder[] = "/tmp/tabulon-cli-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string work = folder;
    const std::string small = work + "/small.db", copy = work + "/copy.db", v3 = work + "/small3.db";
    pagedfile::Build(small, kSmallRows);
    const std::string big = pagedfile::Cached(megabytes);
    const int bigRows = pagedfile::RowsFor(megabytes);
    double seconds = 0;
    long peak = 0;
    if (!Spawn({TABULON_SQL_PROGRAM, small, "VACUUM INTO '" + v3 + "'"}, "", "/dev/null", seconds, peak)) {
        std::fprintf(stderr, "cannot make the version-3 copy of %s\n", small.c_str());
        return 1;
    }
    std::printf("tabulon-sql: %s\n", TABULON_SQL_PROGRAM);
    if (!other.empty())
        std::printf("other: %s\n", other.c_str());
    std::printf("small file: %d rows, %.1f KB; large file: %s, %d rows, %.0f MB\n", kSmallRows,
                double(std::filesystem::file_size(small)) / 1024, big.c_str(), bigRows,
                double(std::filesystem::file_size(big)) / (1024 * 1024));
    // A child counts the pages it shared with this process until it started its program.
    struct rusage self = {};
    getrusage(RUSAGE_SELF, &self);
    std::printf("times: medians; peaks: the largest of a child's runs, at least this benchmark's own %.1f MB\n",
                double(self.ru_maxrss) / 1024);

    Header(other);
    // The floor runs among the others, so that all meet the same machine.
    std::vector<std::vector<std::string>> start = ForEach(programs, {"--version"});
    for (const std::string& file : {small, big}) {
        const std::vector<std::vector<std::string>> query = ForEach(programs, {file, "SELECT 1"});
        start.insert(start.end(), query.begin(), query.end());
    }
    start.push_back({TABULON_SQLITE3_FLOOR, v3, "SELECT 1"});
    const std::vector<Figures> started = Measure(start, kStartRuns);
    const size_t count = programs.size();
    const Figures floor = started.back();
    const char* names[] = {"start: --version", "start: FILE \"SELECT 1\", small file (held whole)",
                           "start: FILE \"SELECT 1\", large file (by pages)"};
    for (size_t line = 0; line < 3; ++line) {
        const std::vector<Figures> figures(started.begin() + long(line * count), started.begin() + long((line + 1) * count));
        Line(names[line], figures);
        std::printf("  over the floor: %s", Ratio(figures[0].seconds, floor.seconds).c_str());
        if (count > 1)
            std::printf(", the other build's: %s", Ratio(figures[1].seconds, floor.seconds).c_str());
        std::printf("\n");
    }
    Line("the floor: SQLite 3 alone, \"SELECT 1\" on a version-3 file", {floor});

    const std::string inserts = work + "/inserts.sql";
    WriteText(inserts, Inserts());
    for (const std::string& file : {small, big}) {
        const std::string name = file == small ? "small" : "large";
        Line(std::to_string(kInserts) + " INSERTs in BEGIN...COMMIT, " + name + " file",
             Measure(ForEach(programs, {copy}), kRuns, inserts,
                     [&] { std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing); }));
    }
    std::filesystem::remove(copy);

    const std::string all = "SELECT * FROM people";
    const std::string eighth = all + " WHERE id <= " + std::to_string(bigRows / 8);
    for (const char* format : {"", "--header", "--csv", "--json"}) {
        const std::string shown = *format ? std::string(" ") + format : std::string();
        std::vector<std::string> arguments;
        if (*format)
            arguments.push_back(format);
        arguments.push_back(big);
        arguments.push_back(all);
        Line("SELECT * (" + std::to_string(bigRows) + " rows)" + shown, Measure(ForEach(programs, arguments), kRuns));
        arguments.back() = eighth;
        Line("  an eighth of the rows" + shown, Measure(ForEach(programs, arguments), kRuns));
    }

    const std::string text = Inserts();
    size_t statements = 0;
    const double cut = BestMilliseconds([&] { statements = FindStatements(text).size(); });
    const wxString wide = dbText(text);
    const double split = BestMilliseconds([&] { statements = SplitStatements(wide).size(); });
    std::printf("\ncutting the text of %zu statements (%.0f KB): %.2f ms; as wxString for the window: %.2f ms\n",
                statements, double(text.size()) / 1024, cut, split);

    std::filesystem::remove_all(work);
    return 0;
}
