/*
 * Opens the CSV file, measures it and hands the stream to ImportCsv, with the options adjusted to
 * whether the table exists, then turns the outcome into a printed count or error and an exit
 * status.
 */
#include "cli/import_command.h"

#include <cstdio>
#include <fstream>

#include "db/database.h"

int ImportCsvFile(dbDatabase& database, const std::string& csvPath, dbCsvImportOptions options)
{
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Error: cannot read %s\n", csvPath.c_str());
        return 1;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the position cannot be told; ImportCsv then gets 0 as the size.
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::vector<std::string> columns;
    options.m_newTable = !ImportTableColumns(database, options.m_table, columns);
    options.m_header = options.m_header || options.m_newTable;
    long long rows = 0;
    std::string error;
    if (ImportCsv(database, in, size > 0 ? uint64_t(size) : 0, options, {}, rows, error) != dbImportOutcome::Imported) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 1;
    }
    std::printf("%lld %s imported into %s\n", rows, rows == 1 ? "row" : "rows", options.m_table.c_str());
    return 0;
}
