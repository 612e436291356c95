// tabulon-sql [OPTIONS] FILE [SQL]: runs SQL (the argument, or standard input) on a
// database file through the same database layer and statement splitting as the
// window's Execute. Rows go to standard output as they are read, errors to standard
// error; the exit status is 1 when a statement failed, 2 for a wrong command line.
//
// It links nothing of wx, and starts by reading only the command line: what opening
// a file and running its SQL needs is set up when they happen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/import_command.h"
#include "cli/output.h"
#include "db/database.h"
#include "db/file_check.h"
#include "sql/statement_split.h"

namespace {

// Printed when FailedOnDamage holds, either after a failed Open or once the SQL has run.
const char kRescueHint[] = "The file is damaged: --rescue reads what can still be read of it.\n";

// Goes to standard output for --help, but to standard error behind the problem in UsageError.
const char kUsage[] =
    "usage: tabulon-sql [OPTIONS] FILE [SQL]\n"
    "       tabulon-sql --check FILE\n"
    "       tabulon-sql [--rescue] [--encoding NAME] [--keep-text] --to-v3 OUT FILE\n"
    "       tabulon-sql [--rescue] --dump FILE\n"
    "       tabulon-sql [--separator S] [--header] [--empty-null] [--csv-encoding NAME]\n"
    "                   --import CSVFILE TABLE FILE\n"
    "Runs SQL on a database file (SQLite version 2 or 3): the SQL argument, or else\n"
    "standard input, statement by statement. Changes to a version-2 file are written\n"
    "once all the SQL has run.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the program's version and exit\n"
    "  --read-only    never write the file; a statement that would is an error\n"
    "  --check        check the file's integrity, as the engine of its format does\n"
    "                 (a left-over journal played back in memory, neither written):\n"
    "                 prints ok, or one line per problem (exit status 1)\n"
    "  --dump         print the SQL that rebuilds the database: its CREATE\n"
    "                 statements and INSERTs (a version-2 file's stored texts, quoted)\n"
    "  --to-v3 OUT    write the version-2 FILE as a new version-3 file OUT, checked\n"
    "                 afterwards; prints what was written and every value whose text\n"
    "                 changes as SQLite 3 stores it under its column's type\n"
    "  --import CSVFILE TABLE\n"
    "                 read the CSV file (RFC 4180) into TABLE in one transaction: a\n"
    "                 new table takes its column names from the first line; into an\n"
    "                 existing one, values go by position and every line is a row\n"
    "                 unless --header says the first holds names. With --separator\n"
    "                 for the delimiter, --empty-null for an empty field outside\n"
    "                 quotes as NULL (else an empty text), --csv-encoding NAME for\n"
    "                 the CSV file's encoding (default UTF-8)\n"
    "  --keep-text    with --to-v3: columns whose values would change get the\n"
    "                 declared type TEXT, so that every value keeps its text\n"
    "  --encoding NAME\n"
    "                 read and type the file's text in the encoding NAME, as iconv\n"
    "                 names it (WINDOWS-1251, ISO-8859-2, KOI8-R, SHIFT_JIS...);\n"
    "                 --to-v3 writes it in UTF-8. Default: the bytes as they are\n"
    "  --rescue       read a damaged version-2 file for rescue, read-only: keep every\n"
    "                 table and row that can be read, and say on standard error what\n"
    "                 is lost; neither the file nor its journal is written\n"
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

// What the command line asked for, filled by ReadOptions and read by main. An empty convertTo or
// importFrom means that action was not asked for.
struct Options {
    std::string encoding;
    bool check = false;
    bool dump = false;
    std::string convertTo;  // --to-v3 OUT
    std::string importFrom; // --import CSVFILE TABLE
    // The table, empty-field and encoding settings are filled while reading the options; the
    // delimiter and header are copied in by main just before the import.
    dbCsvImportOptions import;
    bool keepText = false;
    bool readOnly = false;
    bool rescue = false;
    bool bail = false;
    bool header = false;
    int timeout = 5000;
    OutputMode mode = OutputMode::List;
    // Serves both as the separator of CSV output and as the delimiter of an imported file.
    char separator = ',';
    std::vector<std::string> arguments;  // FILE [SQL]
};

// Returns the exit status for a wrong command line, so that callers can return its result
// directly.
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
        // An empty word and a lone - count as arguments, as does everything after --, even when it
        // starts with a dash.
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
        } else if (word == "--check") {
            options.check = true;
        } else if (word == "--encoding") {
            if (i + 1 >= argc)
                return UsageError("--encoding needs the name of an encoding");
            // Stepping i here consumes the value, so the loop does not read it again as an option.
            options.encoding = argv[++i];
        } else if (word == "--dump") {
            options.dump = true;
        } else if (word == "--to-v3") {
            if (i + 1 >= argc)
                return UsageError("--to-v3 needs the name of the file to write");
            options.convertTo = argv[++i];
        } else if (word == "--import") {
            // Two words must follow: with --import as argv[1], argc has to be at least 4.
            if (i + 2 >= argc)
                return UsageError("--import needs the CSV file and the table");
            options.importFrom = argv[++i];
            options.import.m_table = argv[++i];
        } else if (word == "--empty-null") {
            options.import.m_emptyIsNull = true;
        } else if (word == "--csv-encoding") {
            if (i + 1 >= argc)
                return UsageError("--csv-encoding needs the name of an encoding");
            options.import.m_encoding = argv[++i];
        } else if (word == "--keep-text") {
            options.keepText = true;
        } else if (word == "--read-only") {
            options.readOnly = true;
        } else if (word == "--rescue") {
            options.rescue = true;
        } else if (word == "--bail") {
            options.bail = true;
        } else if (word == "--timeout") {
            char* end = nullptr;
            // strtol leaves end at the first character it could not read, so "12x" is refused
            // below. Without a following word end stays null, which is why the test for a missing
            // word has to come first.
            const long milliseconds = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            // An empty word needs its own test: strtol would give 0 for it with end at the
            // terminator, just as for a complete number. The upper bound of 86400000 ms, 24 hours,
            // also keeps the value within an int; a number too large for long comes back as
            // LONG_MAX and is refused too.
            if (i + 1 >= argc || *argv[i + 1] == '\0' || *end != '\0' || milliseconds < 0 || milliseconds > 86400000)
                return UsageError("--timeout takes a number of milliseconds");
            options.timeout = int(milliseconds);
            ++i;
        } else if (word == "--header") {
            options.header = true;
        } else if (word == "--csv") {
            options.mode = OutputMode::Csv;
        } else if (word == "--separator") {
            // A missing value becomes an empty text, which the list of accepted separators below
            // refuses.
            const std::string value = i + 1 < argc ? argv[i + 1] : "";
            if (value != "," && value != ";" && value != "tab" && value != "\t")
                return UsageError("--separator takes , or ; or tab");
            // Both the word tab and a real tab character end up as the one character '\t'.
            options.separator = value == "," || value == ";" ? value[0] : '\t';
            ++i;
        } else if (word == "--json") {
            options.mode = OutputMode::Json;
        } else {
            return UsageError("unknown option " + word);
        }
    }
    // Counts how many of the four actions were asked for; with none, the SQL is run.
    const int actions =
        int(options.check) + int(options.dump) + int(!options.convertTo.empty()) + int(!options.importFrom.empty());
    // An action takes FILE alone, while running SQL takes FILE and at most one SQL text. For
    // example, --dump with two arguments is refused here.
    if (options.arguments.empty() || options.arguments.size() > (actions > 0 ? 1 : 2))
        return UsageError(options.arguments.empty() ? "no database file named" : "too many arguments");
    if (actions > 1)
        return UsageError("--check, --dump, --to-v3 and --import go one at a time");
    if (options.keepText && options.convertTo.empty())
        return UsageError("--keep-text goes with --to-v3");
    return -1;
}

// Errors go to standard error after the rows printed before them.
void PrintError(const std::string& error)
{
    // Query rows are written through std::cout and other output through stdio, so both are
    // flushed, cout first because its text may still have to pass through stdout's buffer.
    std::cout.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s\n", error.c_str());
}

// --check: the integrity check's rows on standard output.
int CheckFile(const std::string& path)
{
    std::vector<std::string> rows, notes;
    std::string error;
    if (!CheckDatabaseFile(path, rows, notes, error)) {
        PrintError(error);
        return 1;
    }
    // Notes go to standard error, which keeps standard output to the check's own rows.
    for (const std::string& note : notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    for (const std::string& row : rows)
        std::printf("%s\n", row.c_str());
    // Exactly one row reading ok counts as success; no rows at all gives status 1.
    return rows.size() == 1 && rows[0] == "ok" ? 0 : 1;
}

// --dump: the SQL on standard output.
int Dump(dbDatabase& database)
{
    std::string sql, error;
    if (!database.Dump(sql, error)) {
        PrintError(error);
        return 1;
    }
    // Written by size and not as a C string, so a zero byte in the SQL would not cut the output
    // short.
    std::fwrite(sql.data(), 1, sql.size(), stdout);
    return 0;
}

// --to-v3: the report on standard output.
int Convert(dbDatabase& database, const Options& options)
{
    std::vector<std::string> report;
    std::string error;
    // The false is the replace argument. The report is printed before the result is looked at, so
    // lines gathered ahead of a failure are shown as well.
    const bool converted = database.ConvertToVersion3(options.convertTo, options.keepText, false, report, error);
    for (const std::string& line : report)
        std::printf("%s\n", line.c_str());
    if (converted)
        return 0;
    PrintError(error);
    return 1;
}

// Each query's rows to standard output as they are read, in the format asked for.
class PrintedRows : public dbRowSink {
public:
    // The writer is bound to std::cout, so PrintError has to flush that stream to keep errors
    // behind the rows they follow.
    explicit PrintedRows(const Options& options) : m_writer(std::cout, options.mode, options.separator, options.header)
    {
    }

    void Columns(const std::vector<std::string>& names) override
    {
        // Closes a result still open, so that two queries reported without an End between them
        // still give two complete JSON arrays.
        End();
        m_writer.Begin(names);
        m_begun = true;
    }

    Answer Row(const dbRow& row, std::string&) override
    {
        // Answers More for every row, so this sink never cuts a query short.
        m_writer.Row(row.m_cells);
        return Answer::More;
    }

    // After each statement, also one that failed half-way: a JSON array is closed.
    void End()
    {
        // m_begun lets main call End after every statement: one that reported no columns prints
        // nothing, and a second End does nothing.
        if (m_begun)
            m_writer.End();
        m_begun = false;
    }

private:
    dbRowWriter m_writer;
    bool m_begun = false;
};

// Standard input, read in large blocks.
std::string ReadInput()
{
    std::string text;
    char block[1 << 16];
    size_t got;
    // A short block is appended by the count actually read, and a count of 0 ends the loop.
    while ((got = std::fread(block, 1, sizeof block, stdin)) > 0)
        text.append(block, got);
    return text;
}

} // namespace

// Goes from the cheapest work to the dearest: the command line first, then --check, which opens
// the file by itself, then the database and its one-off actions, and the SQL last. Each action
// returns on its own, so the code after them is reached only for running SQL.
int main(int argc, char** argv)
{
    Options options;
    const int status = ReadOptions(argc, argv, options);
    // Zero here means that --help or --version has done its work; UsageError gives 2.
    if (status >= 0)
        return status;
    // The check gets the path alone, so options such as --encoding and --timeout have no effect on
    // it.
    if (options.check)
        return CheckFile(options.arguments[0]);
    dbEncoding encoding;
    std::string problem;
    // An encoding that cannot be found counts as a wrong command line, with status 2, and is
    // reported before the file is opened.
    if (!dbEncoding::Find(options.encoding, encoding, problem))
        return UsageError(problem);
    dbDatabase database;
    database.SetTimeout(options.timeout);
    // Standard input is free for COPY only when the SQL came as an argument; otherwise ReadInput
    // takes all of it as the SQL itself.
    if (options.arguments.size() == 2)
        database.SetCopyInput(&std::cin);
    database.SetEncoding(encoding);
    if (!database.Open(options.arguments[0], options.readOnly, options.rescue)) {
        PrintError(database.GetError());
        if (database.FailedOnDamage())
            std::fputs(kRescueHint, stderr);
        return 1;
    }
    // Warnings go to standard error, so they do not mix with a dump or with rows piped elsewhere.
    std::fputs(database.GetWarnings().c_str(), stderr);
    if (!options.convertTo.empty())
        return Convert(database, options);
    if (options.dump)
        return Dump(database);
    if (!options.importFrom.empty()) {
        // --separator and --header do double duty: here they describe the CSV file being read,
        // elsewhere the output.
        options.import.m_format.m_delimiter = options.separator;
        options.import.m_header = options.header;
        return ImportCsvFile(database, options.importFrom, options.import);
    }

    // Rows going to a file or a pipe leave in large writes; a terminal sees each line.
    static char outputBuffer[1 << 16];
    // setvbuf has to come before the first output on stdout, and nothing on this path has written
    // there yet. The buffer is static because stdout still uses it when the program exits, after
    // main's locals are gone.
    if (!isatty(STDOUT_FILENO))
        std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    // Standard input is read to its end before the first statement runs, since FindStatements
    // needs the whole text.
    const std::string sql = options.arguments.size() == 2 ? options.arguments[1] : ReadInput();

    // As Execute does: every statement runs, and a version-2 file is written once at the end.
    bool failed = false;
    PrintedRows rows(options);
    // Pairs with EndBatch below. Nothing between the two returns from main, so the batch is ended
    // after failed statements too.
    database.BeginBatch();
    for (const dbStatementSpan& span : FindStatements(sql)) {
        std::string error;
        // The span points into sql by offset, so the text must stay unchanged during the loop.
        const bool ran = database.Run(sql.substr(span.offset, span.RunLength()), rows, error);
        // Called before the error is printed, so that a JSON array left open by a failing query is
        // closed ahead of its message.
        rows.End();
        if (!ran) {
            PrintError(error);
            failed = true;
            // Leaves the loop and not the program: EndBatch still runs, and the status is already
            // set to 1.
            if (options.bail)
                break;
        }
    }
    std::string error;
    // Writing a version-2 file can still fail here after every statement succeeded, so this error
    // also decides the exit status.
    if (!database.EndBatch(error)) {
        PrintError(error);
        failed = true;
    }
    std::cout.flush();
    // Asked once after the whole run, so the hint appears a single time however many statements
    // hit damage.
    if (database.FailedOnDamage())
        std::fputs(kRescueHint, stderr);
    return failed ? 1 : 0;
}
