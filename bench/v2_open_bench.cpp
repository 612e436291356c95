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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/btree_entries.h"
#include "db/v2/btree_writer.h"
#include "db/v2/index_key.h"
#include "db/v2/record_writer.h"

namespace {

constexpr int kRows = 500000;
constexpr int kSmallTables = 4;

const char kPeopleSql[] = "CREATE TABLE people(id integer primary key, name text, city text, age integer, note)";
const char kCityIndexSql[] = "CREATE INDEX people_city ON people(city)";
const char kAgeIndexSql[] = "CREATE INDEX people_age ON people(age)";

// The values of row i (its id is the rowid and stored NULL).
struct Row {
    std::string name, city, age, note;
};

Row MakeRow(int i)
{
    Row row;
    row.name = "person " + std::to_string(i);
    row.city = "City " + std::to_string((i * 7919) % 250);
    row.age = std::to_string((i * 31) % 97);
    row.note = "n" + std::to_string(i * 13);
    return row;
}

std::string RowKey(int32_t rowid)
{
    std::string key;
    v2::AppendRowKey(key, rowid);
    return key;
}

std::string Record(const std::vector<v2::RecordField>& fields)
{
    std::string record;
    std::string error;
    if (!v2::AppendRecord(record, fields.data(), fields.size(), error)) {
        std::fprintf(stderr, "record: %s\n", error.c_str());
        std::exit(1);
    }
    return record;
}

std::string IndexKey(const std::string& value, bool isText, int32_t rowid)
{
    std::string field = value;
    field += '\0';
    std::string key;
    v2::AppendIndexKeyField(key, field, isText);
    v2::AppendRowKey(key, rowid);
    return key;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Makes the file and returns its size in bytes.
size_t MakeFile(const std::string& path)
{
    std::vector<v2::BtreeEntries> trees(4 + kSmallTables);
    v2::BtreeEntries& master = trees[0];
    v2::BtreeEntries& people = trees[1];
    v2::BtreeEntries& byCity = trees[2];
    v2::BtreeEntries& byAge = trees[3];
    people.Reserve(kRows, size_t(kRows) * 80);
    byCity.Reserve(kRows, size_t(kRows) * 16);
    byAge.Reserve(kRows, size_t(kRows) * 12);
    for (int i = 1; i <= kRows; ++i) {
        const Row row = MakeRow(i);
        people.Add(RowKey(i), Record({v2::RecordField::Null(), v2::RecordField::Text(row.name),
                                      v2::RecordField::Text(row.city), v2::RecordField::Text(row.age),
                                      v2::RecordField::Text(row.note)}));
        byCity.Add(IndexKey(row.city, true, i));
        byAge.Add(IndexKey(row.age, false, i));
    }
    byCity.Sort();
    byAge.Sort();

    auto masterRow = [&](int rowid, const std::string& type, const std::string& name, const std::string& table,
                         uint32_t root, const std::string& sql) {
        master.Add(RowKey(rowid), Record({v2::RecordField::Text(type), v2::RecordField::Text(name),
                                          v2::RecordField::Text(table), v2::RecordField::Text(std::to_string(root)),
                                          v2::RecordField::Text(sql)}));
    };
    masterRow(1, "table", "people", "people", 3, kPeopleSql);
    masterRow(2, "index", "people_city", "people", 4, kCityIndexSql);
    masterRow(3, "index", "people_age", "people", 5, kAgeIndexSql);
    v2::ImageContents contents;
    contents.meta[0] = 1234;
    contents.meta[1] = v2::kFileFormat;
    contents.trees = {{2, &master}, {3, &people}, {4, &byCity}, {5, &byAge}};
    for (int t = 0; t < kSmallTables; ++t) {
        const std::string name = "small" + std::to_string(t);
        masterRow(4 + t, "table", name, name, uint32_t(6 + t), "CREATE TABLE " + name + "(a, b text)");
        v2::BtreeEntries& small = trees[4 + size_t(t)];
        for (int r = 1; r <= 20; ++r)
            small.Add(RowKey(r), Record({v2::RecordField::Text(std::to_string(r * t)), v2::RecordField::Text("b")}));
        contents.trees.push_back({uint32_t(6 + t), &small});
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!v2::BuildFileImage(contents, image, error)) {
        std::fprintf(stderr, "image: %s\n", error.c_str());
        std::exit(1);
    }
    WriteFile(path, image);
    return image.size();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

long PeakKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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

int RunChild(const char* self, const std::vector<std::string>& arguments)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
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
