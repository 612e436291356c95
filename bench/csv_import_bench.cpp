// Importing a CSV file of 1,000,000 rows (55 MB) into a new version-2 file, as File >
// Import CSV and tabulon-sql --import do it, against the same rows brought in by the
// 2.8 engine's COPY statement from the same values in its tab-separated form. Prints
// the time and peak memory of each, each measured in a fresh child process.
// Usage: csv_import_bench (all figures) | import CSV DB | copy TSV DB
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "child_process.h"
#include "measures.h"
#include "db/connection.h"
#include "db/csv_import.h"
#include "db/result.h"
#include "db/text.h"

namespace {

const int kRows = 1000000;

// The same rows as CSV (a header, quoted notes with a comma) and as COPY's lines.
void MakeInputs(const std::string& csvPath, const std::string& tsvPath)
{
    std::ofstream csv(csvPath, std::ios::binary);
    std::ofstream tsv(tsvPath, std::ios::binary);
    csv << "id,name,city,score,note\r\n";
    char line[160];
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(line, sizeof line, "%d,name %d,City %d,%d.%02d,\"a note, with a comma\"\r\n", i, i, i % 1000,
                      i % 97, i % 100);
        csv << line;
        std::snprintf(line, sizeof line, "%d\tname %d\tCity %d\t%d.%02d\ta note, with a comma\n", i, i, i % 1000,
                      i % 97, i % 100);
        tsv << line;
    }
}

// The rows the table holds, and the file's size.
bool Report(dbConnection& connection, const char* what, double seconds, long before, const std::string& path)
{
    dbResult result(&connection);
    if (!result.Query("SELECT count(*) FROM people") || result.GetRowCount() != 1
        || std::string(result.GetCell(0, 0)) != std::to_string(kRows)) {
        std::fprintf(stderr, "%s: the table does not hold %d rows\n", what, kRows);
        return false;
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::printf("%-7s %6.2f s   peak memory %6.1f MB   file %5.1f MB\n", what, seconds,
                double(PeakKilobytes() - before) / 1024, double(file.tellg()) / (1024 * 1024));
    return true;
}

int MeasureImport(const std::string& csvPath, const std::string& dbPath)
{
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    dbConnection connection(dbText(dbPath));
    std::ifstream in(csvPath, std::ios::binary | std::ios::ate);
    const uint64_t size = uint64_t(in.tellg());
    in.seekg(0);
    dbCsvImportOptions options;
    options.m_table = "people";
    long long rows = 0;
    std::string error;
    dbImportOutcome outcome;
    {
        dbLock lock(&connection);
        outcome = ImportCsv(lock.GetDatabase(), in, size, options, {}, rows, error);
    }
    if (outcome != dbImportOutcome::Imported) {
        std::fprintf(stderr, "import: %s\n", error.c_str());
        return 1;
    }
    return Report(connection, "import", Seconds(start), before, dbPath) ? 0 : 1;
}

int MeasureCopy(const std::string& tsvPath, const std::string& dbPath)
{
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    dbConnection connection(dbText(dbPath));
    dbResult result(&connection);
    if (!result.Query("BEGIN; CREATE TABLE people(id, name, city, score, note); COPY people FROM '" + dbText(tsvPath)
                      + "'; COMMIT")) {
        std::fprintf(stderr, "copy: %s\n", dbBytes(result.GetError()).c_str());
        return 1;
    }
    return Report(connection, "COPY", Seconds(start), before, dbPath) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "import")
        return MeasureImport(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "copy")
        return MeasureCopy(argv[2], argv[3]);

    char folder[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string csv = std::string(folder) + "/people.csv";
    const std::string tsv = std::string(folder) + "/people.tsv";
    MakeInputs(csv, tsv);
    std::ifstream made(csv, std::ios::binary | std::ios::ate);
    std::printf("CSV file %.1f MB, %d rows of five columns, into a new version-2 file\n",
                double(made.tellg()) / (1024 * 1024), kRows);
    int failed = 0;
    for (int run = 0; run < 2; ++run) {
        const std::string db = std::string(folder) + "/import.db";
        failed |= RunChild(argv[0], {"import", csv, db});
        unlink(db.c_str());
        const std::string copied = std::string(folder) + "/copy.db";
        failed |= RunChild(argv[0], {"copy", tsv, copied});
        unlink(copied.c_str());
    }
    unlink(csv.c_str());
    unlink(tsv.c_str());
    rmdir(folder);
    return failed;
}
