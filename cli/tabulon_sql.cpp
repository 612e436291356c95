// tabulon-sql [OPTIONS] FILE [SQL]: runs SQL (the argument, or standard input) on a
// database file through the same connection and statement splitting as the window's
// Execute. Rows go to standard output, errors to standard error; the exit status is
// 1 when a statement failed, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/output.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "sql/statements.h"

namespace {

const char kUsage[] =
    "usage: tabulon-sql [OPTIONS] FILE [SQL]\n"
    "Runs SQL on a database file (SQLite version 2 or 3): the SQL argument, or else\n"
    "standard input, statement by statement. Changes to a version-2 file are written\n"
    "once all the SQL has run.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the program's version and exit\n"
    "  --read-only    never write the file; a statement that would is an error\n"
    "  --bail         stop at the first statement that fails\n"
    "  --timeout MS   wait up to MS milliseconds for another program's lock on the\n"
    "                 file before a statement fails (default 5000)\n"
    "  --header       print the column names before the rows of each query\n"
    "  --csv          print rows as CSV (RFC 4180), column names first\n"
    "  --separator S  the character between CSV values: , (the default), ; or tab\n"
    "  --json         print each query's rows as a JSON array of objects\n"
    "  --             end of options (for a FILE whose name starts with -)\n"
    "\n"
    "Rows print one per line, values between |, NULL as nothing. Errors go to\n"
    "standard error; the exit status is 1 when a statement failed, 2 for a wrong\n"
    "command line, 0 otherwise. With the SQL as an argument, COPY ... FROM STDIN\n"
    "reads standard input.\n";

struct Options {
    bool readOnly = false;
    bool bail = false;
    bool header = false;
    int timeout = 5000;
    OutputMode mode = OutputMode::List;
    char separator = ',';
    std::vector<std::string> arguments;  // FILE [SQL]
};

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tabulon-sql: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Reads the command line; returns -1 to go on, else the exit status.
int ReadOptions(int argc, char** argv, Options& options)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (optionsEnd || word.empty() || word[0] != '-' || word == "-") {
            options.arguments.push_back(word);
        } else if (word == "--") {
            optionsEnd = true;
        } else if (word == "-h" || word == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (word == "--version") {
            std::printf("tabulon-sql %s\n", TABULON_VERSION);
            return 0;
        } else if (word == "--read-only") {
            options.readOnly = true;
        } else if (word == "--bail") {
            options.bail = true;
        } else if (word == "--timeout") {
            char* end = nullptr;
            const long milliseconds = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            if (i + 1 >= argc || *argv[i + 1] == '\0' || *end != '\0' || milliseconds < 0 || milliseconds > 86400000)
                return UsageError("--timeout takes a number of milliseconds");
            options.timeout = int(milliseconds);
            ++i;
        } else if (word == "--header") {
            options.header = true;
        } else if (word == "--csv") {
            options.mode = OutputMode::Csv;
        } else if (word == "--separator") {
            const std::string value = i + 1 < argc ? argv[i + 1] : "";
            if (value != "," && value != ";" && value != "tab" && value != "\t")
                return UsageError("--separator takes , or ; or tab");
            options.separator = value == "," || value == ";" ? value[0] : '\t';
            ++i;
        } else if (word == "--json") {
            options.mode = OutputMode::Json;
        } else {
            return UsageError("unknown option " + word);
        }
    }
    if (options.arguments.empty() || options.arguments.size() > 2)
        return UsageError(options.arguments.empty() ? "no database file named" : "too many arguments");
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const int status = ReadOptions(argc, argv, options);
    if (status >= 0)
        return status;
    std::string sql;
    if (options.arguments.size() == 2)
        sql = options.arguments[1];
    else
        sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

    dbConnection connection("");
    connection.SetTimeout(options.timeout);
    if (options.arguments.size() == 2)
        connection.SetCopyInput(&std::cin);
    if (!connection.Open(dbText(options.arguments[0]), options.readOnly)) {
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
            if (options.bail)
                break;
            continue;
        }
        const std::string text = FormatResult(result, options.mode, options.header, options.separator);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    wxString error;
    if (!connection.EndBatch(error)) {
        std::fprintf(stderr, "Error: %s\n", dbBytes(error).c_str());
        failed = true;
    }
    return failed ? 1 : 0;
}
