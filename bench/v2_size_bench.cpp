// What the size of a version-2 file costs: the same work on a 5 MB and a 500 MB file of
// the same shape (v2_paged_file.h), through the connection the window uses. Opening
// and reading the first rows, point lookups, and one-cell edits and 10,000 inserts
// should cost about the same on both; a full scan should cost about what SQLite 3
// takes on the same rows in a version-3 file (made from the big file by VACUUM INTO).
//
// Each measurement runs in a fresh child process, three times; the best time and the
// largest peak memory (VmHWM) and bytes written count. Children may use at most three
// quarters of the memory available, so that a store that loads the whole file fails
// instead of exhausting the machine. Edits run on a copy of the kept file.
//
// Usage: v2_size_bench [MB [SMALL]]   the big file's size, 500 unless given (50: a quick run);
//        the small file's, 5 unless given (3: a file under 4 MB)
// Children: open FILE | lookup FILE SQL | update FILE | inserts FILE | scan FILE SQL ROWS | convert V2 V3
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "sql/execute.h"
#include "child_process.h"
#include "v2_paged_file.h"

namespace {

constexpr int kRuns = 3;
constexpr int kInserts = 10000;
constexpr double kPageCacheMegabytes = 2;  // the pager's clean pages
// Ids every file of at least 5 MB has.
const char kRowidLookup[] = "SELECT * FROM people WHERE id=12345";
const char kCityLookup[] = "SELECT * FROM people WHERE city='City 17' LIMIT 1";
const char kUpdate[] = "UPDATE people SET note='x' WHERE id=4242";

// ---- children: each prints one line, "seconds peak-KB bytes-written"

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The number after the word name in a file of /proc (0 when there is none).
long long ProcField(const char* file, const char* name)
{
    std::ifstream in(file);
    std::string word;
    long long value = 0;
    while (in >> word)
        if (word == name && in >> value)
            return value;
    return 0;
}

long long PeakKilobytes()
{
    return ProcField("/proc/self/status", "VmHWM:");
}

// Bytes this process handed to write calls: the file and its journal together.
long long BytesWritten()
{
    return ProcField("/proc/self/io", "wchar:");
}

void CapMemory()
{
    const rlim_t limit = rlim_t(ProcField("/proc/meminfo", "MemAvailable:")) * 1024 / 4 * 3;
    const struct rlimit cap = {limit, limit};
    if (limit > 0)
        setrlimit(RLIMIT_AS, &cap);
}

int Report(double seconds, long long written = 0, long long peak = PeakKilobytes())
{
    std::printf("%.6f %lld %lld\n", seconds, peak, written);
    return 0;
}

int Failed(const char* what, const wxString& error)
{
    std::fprintf(stderr, "%s: %s\n", what, dbBytes(error).c_str());
    return 1;
}

std::string Single(dbConnection& connection, const std::string& sql)
{
    dbResult result(&connection);
    return result.Query(dbText(sql)) && result.GetRowCount() == 1 && result.GetCell(0, 0) ? result.GetCell(0, 0) : "";
}

int MeasureOpen(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    dbConnection connection(dbText(path));
    dbResult result(&connection);
    if (!connection.IsOpen())
        return Failed("open", connection.GetError());
    if (!result.Query("SELECT * FROM people LIMIT 100") || result.GetRowCount() != 100)
        return Failed("first rows", result.GetError());
    return Report(Seconds(start));
}

int MeasureLookup(const std::string& path, const std::string& sql)
{
    dbConnection connection(dbText(path));
    if (!connection.IsOpen())
        return Failed("open", connection.GetError());
    dbResult result(&connection);
    const auto start = std::chrono::steady_clock::now();
    if (!result.Query(dbText(sql)) || result.GetRowCount() != 1)
        return Failed("lookup", result.GetError());
    return Report(Seconds(start));
}

// The statement writes the file back at once, as a cell edit of the Data page does.
int MeasureUpdate(const std::string& path)
{
    double seconds = 0;
    long long written = 0, peak = 0;
    {
        dbConnection connection(dbText(path));
        if (!connection.IsOpen())
            return Failed("open", connection.GetError());
        dbResult result(&connection);
        const long long writtenBefore = BytesWritten();
        const auto start = std::chrono::steady_clock::now();
        if (!result.Query(kUpdate) || result.GetChanges() != 1)
            return Failed("update", result.GetError());
        seconds = Seconds(start);
        written = BytesWritten() - writtenBefore;
        peak = PeakKilobytes();
    }
    dbConnection again(dbText(path));
    if (Single(again, "SELECT note FROM people WHERE id=4242") != "x")
        return Failed("update", "the changed cell was not saved");
    return Report(seconds, written, peak);
}

// One text of INSERT statements, run as Execute runs it: the file written once at its end.
int MeasureInserts(const std::string& path)
{
    wxString text;
    for (int i = 1; i <= kInserts; ++i)
        text += wxString::Format("INSERT INTO people(name, city, age, note) VALUES('new %d', 'City %d', %d, 'x');\n",
                                 i, i % 250, i % 97);
    dbConnection connection(dbText(path));
    if (!connection.IsOpen())
        return Failed("open", connection.GetError());
    const long long rows = std::atoll(Single(connection, "SELECT count(*) FROM people").c_str());
    const auto start = std::chrono::steady_clock::now();
    const dbRunReport report = RunStatements(&connection, text, 100);
    const double seconds = Seconds(start);
    if (report.m_failed)
        return Failed("inserts", report.m_messages.Right(300));
    dbConnection again(dbText(path));
    if (Single(again, "SELECT count(*) FROM people") != std::to_string(rows + kInserts))
        return Failed("inserts", "the rows were not saved");
    return Report(seconds);
}

// Open and scan together: a store that reads rows as they are asked for may open at once.
int MeasureScan(const std::string& path, const std::string& sql, long long rows)
{
    const auto start = std::chrono::steady_clock::now();
    dbConnection connection(dbText(path));
    if (!connection.IsOpen())
        return Failed("open", connection.GetError());
    dbResult result(&connection);
    long long stepped = 0;
    std::string last;
    if (!result.QueryEach(dbText(sql), [&](const dbResult& row) {
            ++stepped;
            last = row.GetCell(0, 0) ? row.GetCell(0, 0) : "";
            return true;
        }))
        return Failed("scan", result.GetError());
    const double seconds = Seconds(start);
    // Every row stepped, or the one row of a count that counted them all.
    if (stepped != rows && last != std::to_string(rows))
        return Failed("scan", "not every row was read");
    return Report(seconds);
}

int Convert(const std::string& v2Path, const std::string& v3Path)
{
    const std::string partial = v3Path + ".part";
    std::remove(partial.c_str());
    dbConnection connection(dbText(v2Path));
    dbResult result(&connection);
    if (!connection.IsOpen() || !result.Query(dbText("VACUUM INTO '" + partial + "'")))
        return Failed("VACUUM INTO", connection.IsOpen() ? result.GetError() : connection.GetError());
    return std::rename(partial.c_str(), v3Path.c_str()) == 0 ? 0 : 1;
}

int RunAsChild(const std::vector<std::string>& a)
{
    CapMemory();
    if (a.size() == 2 && a[0] == "open")
        return MeasureOpen(a[1]);
    if (a.size() == 3 && a[0] == "lookup")
        return MeasureLookup(a[1], a[2]);
    if (a.size() == 2 && a[0] == "update")
        return MeasureUpdate(a[1]);
    if (a.size() == 2 && a[0] == "inserts")
        return MeasureInserts(a[1]);
    if (a.size() == 4 && a[0] == "scan")
        return MeasureScan(a[1], a[2], std::atoll(a[3].c_str()));
    if (a.size() == 3 && a[0] == "convert")
        return Convert(a[1], a[2]);
    std::fprintf(stderr, "usage: v2_size_bench [MB]\n");
    return 2;
}

// ---- the parent: runs the children and prints the table

struct Figures {
    double seconds = NAN;
    double peakMegabytes = NAN;
    double writtenKilobytes = NAN;
};

const char* g_self = nullptr;
std::string g_workFolder;
int g_brokenMeasurements = 0;  // children that failed: missed targets are no failure of the benchmark

// The best of kRuns children; NaN figures when one fails. copyOf: each run works on a
// fresh copy of this file, made before the child starts.
Figures Measure(std::vector<std::string> arguments, const std::string& copyOf = "")
{
    Figures best;
    best.seconds = INFINITY;
    best.peakMegabytes = best.writtenKilobytes = 0;
    const std::string copy = g_workFolder + "/edited.db";
    for (int run = 0; run < kRuns; ++run) {
        if (!copyOf.empty()) {
            std::filesystem::copy_file(copyOf, copy, std::filesystem::copy_options::overwrite_existing);
            arguments[1] = copy;
        }
        std::string output;
        double seconds = 0;
        long long peak = 0, written = 0;
        if (RunChild(g_self, arguments, &output) != 0
            || std::sscanf(output.c_str(), "%lf %lld %lld", &seconds, &peak, &written) != 3) {
            best = Figures();
            ++g_brokenMeasurements;
            break;
        }
        best.seconds = std::min(best.seconds, seconds);
        best.peakMegabytes = std::max(best.peakMegabytes, double(peak) / 1024);
        best.writtenKilobytes = std::max(best.writtenKilobytes, double(written) / 1024);
    }
    std::remove(copy.c_str());
    return best;
}

std::string Shown(double value, const char* format)
{
    if (std::isnan(value))
        return "failed";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

int g_missedTargets = 0;

void Line(const std::string& name, const std::string& first, const std::string& second, const std::string& ratio,
          const std::string& target, bool pass)
{
    std::printf("%-34s %12s %12s %9s %10s  %s\n", name.c_str(), first.c_str(), second.c_str(), ratio.c_str(),
                target.c_str(), pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    g_missedTargets += pass ? 0 : 1;
}

// Times of the same work on two files: the second over the first.
void TimeLine(const std::string& name, double first, double second, double target)
{
    const double ratio = second / first;
    Line(name, Shown(first * 1000, "%.2f ms"), Shown(second * 1000, "%.2f ms"), Shown(ratio, "%.2fx"),
         Shown(target, "<= %.0fx"), ratio <= target);
}

// A limit on a figure of the big file, the small file's shown beside it.
void LimitLine(const std::string& name, double first, double second, const char* format, double limit)
{
    Line(name, Shown(first, format), Shown(second, format), "", "< " + Shown(limit, format), second < limit);
}

std::string Cached3(int megabytes, const std::string& v2Path)
{
    const std::string path = pagedfile::CachedPath(megabytes, "v3");
    if (!std::filesystem::exists(path) && RunChild(g_self, {"convert", v2Path, path}) != 0) {
        std::fprintf(stderr, "cannot make the version-3 copy %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

std::string KeptFile(int megabytes)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string path = pagedfile::Cached(megabytes);
    const double seconds = Seconds(start);
    std::printf("%s: %.1f MB, %d rows%s\n", path.c_str(), double(std::filesystem::file_size(path)) / (1024 * 1024),
                pagedfile::RowsFor(megabytes), seconds > 1 ? (", built in " + Shown(seconds, "%.0f s")).c_str() : "");
    return path;
}

int Compare(int smallMegabytes, int bigMegabytes)
{
    const std::string small = KeptFile(smallMegabytes);
    const std::string big = KeptFile(bigMegabytes);
    const std::string big3 = Cached3(bigMegabytes, big);
    char folder[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_workFolder = folder;
    const std::string smallName = std::to_string(smallMegabytes) + " MB";
    const std::string bigName = std::to_string(bigMegabytes) + " MB";
    std::printf("best of %d runs, each in a fresh process; bytes written: what the process handed to write calls\n\n",
                kRuns);
    std::printf("%-34s %12s %12s %9s %10s\n", "", smallName.c_str(), bigName.c_str(), "ratio", "target");

    const Figures openSmall = Measure({"open", small}), openBig = Measure({"open", big});
    TimeLine("open + first 100 rows", openSmall.seconds, openBig.seconds, 3);
    LimitLine("  peak memory", openSmall.peakMegabytes, openBig.peakMegabytes, "%.1f MB", 64 + kPageCacheMegabytes);

    TimeLine("lookup by city (index)", Measure({"lookup", small, kCityLookup}).seconds,
             Measure({"lookup", big, kCityLookup}).seconds, 3);
    TimeLine("lookup by id (rowid)", Measure({"lookup", small, kRowidLookup}).seconds,
             Measure({"lookup", big, kRowidLookup}).seconds, 3);

    const Figures updateSmall = Measure({"update", ""}, small), updateBig = Measure({"update", ""}, big);
    TimeLine("update one cell and save", updateSmall.seconds, updateBig.seconds, 3);
    LimitLine("  bytes written", updateSmall.writtenKilobytes, updateBig.writtenKilobytes, "%.1f KB", 64);
    LimitLine("  peak memory", updateSmall.peakMegabytes, updateBig.peakMegabytes, "%.1f MB", 128);

    TimeLine("10,000 inserts in one run", Measure({"inserts", ""}, small).seconds,
             Measure({"inserts", ""}, big).seconds, 2);

    std::printf("\n%-34s %12s %12s   (%s, open and scan)\n", "", "version 3", "version 2", bigName.c_str());
    const std::string rows = std::to_string(pagedfile::RowsFor(bigMegabytes));
    for (const char* sql : {"SELECT count(*) FROM people", "SELECT * FROM people"})
        TimeLine(sql, Measure({"scan", big3, sql, rows}).seconds, Measure({"scan", big, sql, rows}).seconds, 3);
    // The small file's scans, shown for what they cost, with no target of their own.
    const std::string small3 = Cached3(smallMegabytes, small);
    const std::string smallRows = std::to_string(pagedfile::RowsFor(smallMegabytes));
    std::printf("\n%-34s %12s %12s   (%s, open and scan)\n", "", "version 3", "version 2", smallName.c_str());
    for (const char* sql : {"SELECT count(*) FROM people", "SELECT * FROM people"})
        TimeLine(sql, Measure({"scan", small3, sql, smallRows}).seconds,
                 Measure({"scan", small, sql, smallRows}).seconds, 3);

    rmdir(folder);
    std::printf("\n%d of the targets missed\n", g_missedTargets);
    return g_brokenMeasurements == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    g_self = argv[0];
    if (argc > 3 || (argc == 3 && !std::isdigit(static_cast<unsigned char>(argv[1][0]))))
        return RunAsChild(std::vector<std::string>(argv + 1, argv + argc));
    const int bigMegabytes = argc >= 2 ? std::atoi(argv[1]) : 500;
    const int smallMegabytes = argc == 3 ? std::atoi(argv[2]) : 5;
    if (smallMegabytes < 1 || bigMegabytes <= smallMegabytes) {
        std::fprintf(stderr, "usage: v2_size_bench [MB [SMALL]]   (the big file's size, above the small one's)\n");
        return 2;
    }
    return Compare(smallMegabytes, bigMegabytes);
}
