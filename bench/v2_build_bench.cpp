// Building and writing a 50 MB version-2 file from prepared rows: 500,000 rows of one
// table with two indexes (a text and a numeric column). Prints how long each step takes
// and how much memory the process needed, first for a new file, then for saves after
// one changed cell: the writer's share of a save.
#include "db/v2/image/btree_writer.h"
#include "db/v2/pages/file.h"
#include "db/v2/records/index_key.h"
#include "db/v2/pages/journal_writer.h"
#include "db/v2/records/record_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 500000;

// All values are held as text, the score too. There is no id, because the rowid comes from the
// position in the list: rows[0] is rowid 1.
struct Row {
    std::string name, city, score, note;
};

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// ImageContents is given pointers to these, so they must stay alive until BuildFileImage has
// returned.
struct Trees {
    v2::BtreeEntries master, table, byName, byScore;
};

// Type, name, table, root page and SQL of each object. The root pages 3, 4 and 5 must agree with
// the page numbers that Save gives to the trees.
const char* const kSchema[][5] = {
    {"table", "people", "people", "3", "create table people(id integer primary key, name text, city text, score, note)"},
    {"index", "people_name", "people", "4", "create index people_name on people(name)"},
    {"index", "people_score", "people", "5", "create index people_score on people(score)"},
};

// Milliseconds per step. A successful Save overwrites all four, so one object can serve several
// saves in turn.
struct Timings {
    double entries = 0, sort = 0, image = 0, write = 0;
};

// Turns the schema and the rows into the entries of the four trees, then sorts those that hold row
// data. The key and record strings are reused for every entry, so each must be cleared before it
// is filled again. A record that cannot be built ends the work, with the reason in error.
bool BuildEntries(const std::vector<Row>& rows, Trees& trees, Timings& timings, std::string& error)
{
    Clock::time_point start = Clock::now();
    std::string key, record;
    for (int i = 0; i < 3; ++i) {
        const v2::RecordField fields[] = {v2::RecordField::Text(kSchema[i][0]), v2::RecordField::Text(kSchema[i][1]),
                                          v2::RecordField::Text(kSchema[i][2]), v2::RecordField::Text(kSchema[i][3]),
                                          v2::RecordField::Text(kSchema[i][4])};
        key.clear();
        record.clear();
        v2::AppendRowKey(key, i + 1);
        if (!v2::AppendRecord(record, fields, 5, error))
            return false;
        trees.master.Add(key, record);
    }
    trees.table.Reserve(rows.size(), rows.size() * 64);
    trees.byName.Reserve(rows.size(), rows.size() * 24);
    trees.byScore.Reserve(rows.size(), rows.size() * 16);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int32_t rowid = int32_t(i + 1);
        // The id is stored as NULL because the rowid in the key already carries it. The order here
        // fixes the field numbers used below: name is 1 and score is 3.
        const v2::RecordField fields[] = {v2::RecordField::Null(), v2::RecordField::Text(row.name),
                                          v2::RecordField::Text(row.city), v2::RecordField::Text(row.score),
                                          v2::RecordField::Text(row.note)};
        record.clear();
        if (!v2::AppendRecord(record, fields, 5, error))
            return false;
        key.clear();
        v2::AppendRowKey(key, rowid);
        trees.table.Add(key, record);

        key.clear();
        // The index key takes its value from the record just built, so the record must not be
        // cleared until both keys are done. The flag marks name as text and, below, score as
        // numeric. The rowid at the end keeps rows with equal values apart and leads back to the
        // row.
        v2::AppendIndexKeyField(key, v2::RecordFieldBytes(record, 5, 1), true);
        v2::AppendRowKey(key, rowid);
        trees.byName.Add(key);
        key.clear();
        v2::AppendIndexKeyField(key, v2::RecordFieldBytes(record, 5, 3), false);
        v2::AppendRowKey(key, rowid);
        trees.byScore.Add(key);
    }
    timings.entries = Ms(start);

    // Index keys were added in row order, not in key order. The master entries are left out,
    // having been added by rising rowid.
    start = Clock::now();
    trees.table.Sort();
    trees.byName.Sort();
    trees.byScore.Sort();
    timings.sort = Ms(start);
    return true;
}

// Rebuilds all entries and the whole image on each call, even for one changed cell. The image is
// handed back so that the caller can compare it with an earlier one.
bool Save(const std::string& path, const std::vector<Row>& rows, Timings& timings, std::vector<uint8_t>& image,
          std::string& error)
{
    Trees trees;
    if (!BuildEntries(rows, trees, timings, error))
        return false;
    Clock::time_point start = Clock::now();
    v2::ImageContents contents;
    // The same two values on every save, so they add nothing to the pages that ChangedPages
    // counts.
    contents.meta[0] = 1234;
    contents.meta[1] = 4;
    contents.trees = {{2, &trees.master}, {3, &trees.table}, {4, &trees.byName}, {5, &trees.byScore}};
    if (!v2::BuildFileImage(contents, image, error))
        return false;
    timings.image = Ms(start);

    start = Clock::now();
    v2::DatabaseFile file;
    if (!file.Open(path, error) || !file.LockWrite(error))
        return false;
    // The second argument is the number of pages the file holds now: 0 on the first save, as main
    // creates it empty. The lock is released whether or not the write succeeded, and opening,
    // locking and unlocking all count as write time.
    const bool written = v2::WriteInPlace(file, uint32_t(file.Size() / v2::kPageSize), image, error);
    file.Unlock();
    timings.write = Ms(start);
    return written;
}

void Print(const char* what, const Timings& t)
{
    std::printf("%-32s entries %7.1f ms  sort %6.1f ms  image %6.1f ms  write %7.1f ms  total %7.1f ms\n", what,
                t.entries, t.sort, t.image, t.write, t.entries + t.sort + t.image + t.write);
}

// Compares the two images page by page up to the end of the longer one. A page not wholly inside
// both counts as changed, and that test comes first so that memcmp does not read past an end.
// Images of 3 and 4 pages that also differ in page 2 give 2.
size_t ChangedPages(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t changed = 0;
    for (size_t offset = 0; offset < std::max(a.size(), b.size()); offset += v2::kPageSize)
        changed += offset + v2::kPageSize > a.size() || offset + v2::kPageSize > b.size()
            || std::memcmp(&a[offset], &b[offset], v2::kPageSize) != 0;
    return changed;
}

} // namespace

int main()
{
    std::vector<Row> rows(kRows);
    const char* const cities[] = {"Aberdeen", "Bergen", "Cork", "Dresden", "Esbjerg", "Faro", "Genoa", "Haarlem"};
    for (int i = 0; i < kRows; ++i) {
        // Unsigned multiplication wraps without error and scatters the values, the same way on
        // each run, so the index keys do not arrive sorted. For i = 1 the row is n427799, Bergen,
        // 35761.1 and 1.
        const unsigned mixed = unsigned(i) * 2654435761u;
        rows[size_t(i)] = {"n" + std::to_string(mixed % 1000003), cities[mixed % 8],
                           std::to_string(mixed % 100000) + "." + std::to_string(i % 100),
                           std::to_string(i)};
    }

    char folder[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(folder) + "/big.db";
    if (FILE* created = std::fopen(path.c_str(), "wb"))
        std::fclose(created);

    std::string error;
    Timings timings;
    std::vector<uint8_t> before, after;
    if (!Save(path, rows, timings, before, error)) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 1;
    }
    std::printf("%d rows, two indexes: file of %.1f MB (%zu pages)\n", kRows, before.size() / 1048576.0,
                before.size() / v2::kPageSize);
    Print("new file:", timings);

    // A cell that keeps its length changes one page; one that grows past its page's
    // free space moves every later cell of the table to another page.
    const struct {
        const char* what;
        std::string note;
    } changes[] = {{"save after one changed cell:", "250001"},
                   {"save after one grown cell:", std::string(300, 'x')}};
    for (const auto& change : changes) {
        // This is rowid 250001, whose note starts as 250000, so the first change keeps six
        // characters. The second change is made on top of the first.
        rows[kRows / 2].note = change.note;
        if (!Save(path, rows, timings, after, error)) {
            std::fprintf(stderr, "Error: %s\n", error.c_str());
            return 1;
        }
        Print(change.what, timings);
        std::printf("%32s %zu of %zu pages written\n", "", ChangedPages(before, after), after.size() / v2::kPageSize);
        // The image just saved becomes the base of the next comparison, without a copy.
        before.swap(after);
    }

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, and it is the peak of the whole run, not of one save.
    std::printf("peak memory: %.0f MB (the rows, the entries and two images)\n", usage.ru_maxrss / 1024.0);

    // The file goes first, since rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder);
    return 0;
}
