// The page-at-a-time store on a large version-2 file (500 MB unless another size is
// given): the file is built by ascending inserts committed every 20,000 rows; then,
// each in a fresh child process, one row is changed in place, one inserted and one
// deleted in the middle of the table (with the bytes each commit journals and writes,
// and the pages it reads), and the whole table is scanned, whose peak memory must not
// grow with the file.
// Usage: v2_paged_bench [MB] | build FILE MB | change FILE MB RUN | scan FILE
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "child_process.h"
#include "db/v2/pages/file.h"
#include "db/v2/pages/format.h"
#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/pages/pager.h"
#include "v2_big_file.h"

namespace {

constexpr int kBatchRows = 20000;
constexpr size_t kRowBytes = 120;  // cell and share of the interior pages, about
constexpr uint32_t kTableRoot = 3;
const char kTargets[] = "targets         a one-row change journals and writes under 64 KB; a scan's memory stays flat";

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakMegabytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// Rows have even rowids, so that odd ones can be inserted between them.
std::string RowData(int i, const std::string& note)
{
    const bigfile::Row row = bigfile::MakeRow(i);
    return bigfile::Record({v2::RecordField::Null(), v2::RecordField::Text(row.name), v2::RecordField::Text(row.city),
                            v2::RecordField::Text(row.age), v2::RecordField::Text(note)});
}

std::string Note(int i)
{
    return bigfile::MakeRow(i).note + " " + std::string(48, char('a' + i % 26));
}

struct Opened {
    v2::DatabaseFile file;
    v2::Pager pager{file};
    std::string error;

    explicit Opened(const std::string& path)
    {
        if (!file.Open(path, error) || !file.LockWrite(error) || !pager.Open(error))
            Fail("open");
    }

    void Fail(const char* what)
    {
        std::fprintf(stderr, "%s: %s\n", what, error.c_str());
        std::exit(1);
    }
};

int Rows(int megabytes)
{
    return int(size_t(megabytes) * 1024 * 1024 / kRowBytes);
}

int Build(const std::string& path, int megabytes)
{
    bigfile::WriteFile(path, {});
    Opened db(path);
    const int rows = Rows(megabytes);
    const auto start = std::chrono::steady_clock::now();
    uint32_t root = 0;
    db.pager.Begin();
    const std::string master = bigfile::Record({v2::RecordField::Text("table"), v2::RecordField::Text("people"),
                                                v2::RecordField::Text("people"), v2::RecordField::Text("3"),
                                                v2::RecordField::Text(bigfile::kPeopleSql)});
    if (!v2::BtreeCreate(db.pager, root, db.error) || root != kTableRoot
        || !v2::BtreeInsert(db.pager, 2, bigfile::RowKey(1), master, db.error))
        db.Fail("create");
    uint8_t* first = db.pager.Write(1, db.error);
    if (!first)
        db.Fail("create");
    v2::Put32(first + v2::kMetaOffset + 4, v2::kFileFormat, db.pager.Order());
    for (int i = 1; i <= rows; ++i) {
        if (!v2::BtreeInsert(db.pager, root, bigfile::RowKey(2 * i), RowData(i, Note(i)), db.error))
            db.Fail("insert");
        if (i % kBatchRows == 0 || i == rows) {
            if (!db.pager.Commit(db.error))
                db.Fail("commit");
            if (i < rows)
                db.pager.Begin();
        }
    }
    const double seconds = Seconds(start);
    std::printf("build           %d rows in %6.1f s (%.0f rows/s), file %6.1f MB, peak memory %6.1f MB\n", rows,
                seconds, rows / seconds, double(db.file.Size()) / (1024 * 1024), PeakMegabytes());
    return 0;
}

// One edit in its own transaction, and what its commit cost.
template <typename Edit>
void Measure(Opened& db, const char* what, Edit edit)
{
    const uint64_t readBefore = db.pager.PagesRead();
    const auto start = std::chrono::steady_clock::now();
    db.pager.Begin();
    if (!edit() || !db.pager.Commit(db.error))
        db.Fail(what);
    const double seconds = Seconds(start);
    const v2::WriteCounts& counts = db.pager.LastCommit();
    std::printf("%-15s %8.4f s   journaled %6.1f KB   written %6.1f KB   pages read %3llu\n", what, seconds,
                double(counts.bytesJournaled) / 1024, double(counts.bytesWritten) / 1024,
                static_cast<unsigned long long>(db.pager.PagesRead() - readBefore));
}

// Each run edits rows of its own, a little after the middle of the table.
int Change(const std::string& path, int megabytes, int run)
{
    Opened db(path);
    const int middle = Rows(megabytes) / 2 + 1000 * run;
    Measure(db, "change one row", [&] {
        return v2::BtreeInsert(db.pager, kTableRoot, bigfile::RowKey(2 * middle), RowData(middle, "changed"), db.error);
    });
    Measure(db, "insert one row", [&] {
        return v2::BtreeInsert(db.pager, kTableRoot, bigfile::RowKey(2 * middle + 1), RowData(middle, Note(middle)),
                               db.error);
    });
    Measure(db, "delete one row", [&] {
        bool found = false;
        return v2::BtreeDelete(db.pager, kTableRoot, bigfile::RowKey(2 * middle + 2), found, db.error) && found;
    });
    v2::BtreeCursor cursor(db.pager, kTableRoot);
    std::string data;
    bool exact = false;
    if (!cursor.Seek(bigfile::RowKey(2 * middle), exact, db.error) || !exact || !cursor.Data(data, db.error)
        || data != RowData(middle, "changed"))
        db.Fail("check");
    std::printf("                peak memory %6.1f MB\n", PeakMegabytes());
    return 0;
}

int Scan(const std::string& path)
{
    Opened db(path);
    const auto start = std::chrono::steady_clock::now();
    v2::BtreeCursor cursor(db.pager, kTableRoot);
    std::string data;
    uint64_t rows = 0, bytes = 0;
    if (!cursor.First(db.error))
        db.Fail("scan");
    while (!cursor.Eof()) {
        if (!cursor.Data(data, db.error) || !cursor.Next(db.error))
            db.Fail("scan");
        ++rows;
        bytes += data.size();
    }
    const double seconds = Seconds(start);
    std::printf("scan            %llu rows in %6.2f s (%.0f rows/s), %llu pages read, peak memory %6.1f MB\n",
                static_cast<unsigned long long>(rows), seconds, double(rows) / seconds,
                static_cast<unsigned long long>(db.pager.PagesRead()), PeakMegabytes());
    return bytes > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "build")
        return Build(argv[2], std::stoi(argv[3]));
    if (argc == 5 && std::string(argv[1]) == "change")
        return Change(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    if (argc == 3 && std::string(argv[1]) == "scan")
        return Scan(argv[2]);

    const std::string megabytes = argc == 2 ? argv[1] : "500";
    char folder[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/paged-v2.db";
    std::printf("%s\n", kTargets);
    int failed = RunChild(argv[0], {"build", path, megabytes});
    for (int run = 0; run < 3 && !failed; ++run)
        failed |= RunChild(argv[0], {"change", path, megabytes, std::to_string(run)});
    if (!failed)
        failed |= RunChild(argv[0], {"scan", path});
    unlink(path.c_str());
    rmdir(folder);
    return failed;
}
