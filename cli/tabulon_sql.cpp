// tabulon-sql FILE [SQL]: runs SQL on a database file from the command line.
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

    bool failed = false;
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
    return failed ? 1 : 0;
}
