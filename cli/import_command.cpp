#include "cli/import_command.h"

#include <cstdio>
#include <fstream>

#include "db/connection.h"
#include "db/text.h"

int ImportCsvFile(dbConnection& connection, const std::string& csvPath, dbCsvImportOptions options)
{
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Error: cannot read %s\n", csvPath.c_str());
        return 1;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    options.m_newTable = connection.FindTable(options.m_table) == nullptr;
    options.m_header = options.m_header || options.m_newTable;
    long long rows = 0;
    wxString error;
    if (ImportCsv(connection, in, size > 0 ? uint64_t(size) : 0, options, {}, rows, error)
        != dbImportOutcome::Imported) {
        std::fprintf(stderr, "Error: %s\n", dbBytes(error).c_str());
        return 1;
    }
    std::printf("%lld %s imported into %s\n", rows, rows == 1 ? "row" : "rows", dbBytes(options.m_table).c_str());
    return 0;
}
