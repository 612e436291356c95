// tabulon-sql FILE [SQL]: runs SQL (the argument, or standard input) on a database
// file through the same connection and statement splitting as the window's Execute.
// Rows go to standard output with | between values, errors to standard error;
// the exit status is 1 when a statement failed.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "sql/statements.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tabulon-sql FILE [SQL]\n");
        return 2;
    }
    std::string sql;
    if (argc == 3)
        sql = argv[2];
    else
        sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

    dbConnection connection(dbText(argv[1]));
    if (!connection.IsOpen()) {
        std::fprintf(stderr, "Error: %s\n", dbBytes(connection.GetError()).c_str());
        return 1;
    }
    const wxString warnings = connection.GetWarnings();
    if (!warnings.empty())
        std::fprintf(stderr, "%s", dbBytes(warnings).c_str());

    // As Execute does: every statement runs, and a version-2 file is written once at the end.
    bool failed = false;
    connection.BeginBatch();
    for (const wxString& statement : SplitStatements(dbText(sql))) {
        dbResult result(&connection);
        if (!result.Query(statement)) {
            std::fprintf(stderr, "Error: %s\n", dbBytes(result.GetError()).c_str());
            failed = true;
            continue;
        }
        for (int row = 0; row < result.GetRowCount(); ++row) {
            std::string line;
            for (int column = 0; column < result.GetColumnCount(); ++column) {
                if (column > 0)
                    line += '|';
                if (const char* cell = result.GetCell(row, column))
                    line += cell;
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    wxString error;
    if (!connection.EndBatch(error)) {
        std::fprintf(stderr, "Error: %s\n", dbBytes(error).c_str());
        failed = true;
    }
    return failed ? 1 : 0;
}
