/*
 * Loads CSV records into a database table as INSERT statements, with helpers that guess the
 * delimiter, preview records, name columns and check value counts. ImportCsv checks the options
 * and reads the first record before it opens a transaction, so a bad option or an empty file
 * leaves the database unchanged. Records then pass from the reader through the count check into
 * SQL literals, which RowBatch gathers and sends through ImportTransaction. Returning before the
 * commit rolls everything back in the transaction's destructor, a CREATE TABLE included.
 */
#include "db/csv_import.h"

#include <algorithm>

#include "db/database.h"
#include "db/v2/store/store.h"

namespace {

// Rows read between two reports of the progress.
const long long kRowsBetweenReports = 256;

std::string LinePlace(long long line, size_t column = 0)
{
    return "line " + std::to_string(line) + (column ? ", column " + std::to_string(column) : std::string());
}

// Changes only a to z, whatever the locale, so that "text" matches the "TEXT" of
// ImportColumnTypes; other bytes pass unchanged.
std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The import's statements return no rows; the query of a table's columns, none either.
class ColumnNames : public dbRowSink {
public:
    void Columns(const std::vector<std::string>& names) override { m_names = names; }
    Answer Row(const dbRow&, std::string&) override { return Answer::Enough; }

    std::vector<std::string> m_names;
};

// The import's transaction, rolled back unless committed, and the batch that writes a
// version-2 file back once, at the commit.
class ImportTransaction {
public:
    explicit ImportTransaction(dbDatabase& database) : m_database(database) { database.BeginBatch(); }
    // The rollback must come before EndBatch, which writes a version-2 file back: the abandoned
    // rows must be gone by then. An error of EndBatch has nowhere to go from a destructor.
    ~ImportTransaction()
    {
        if (m_open)
            Run("ROLLBACK");
        std::string ignored;
        if (m_batch)
            m_database.EndBatch(ignored);
    }
    ImportTransaction(const ImportTransaction&) = delete;
    ImportTransaction& operator=(const ImportTransaction&) = delete;

    bool Run(const std::string& sql)
    {
        ColumnNames none;
        m_error.clear();
        return m_database.Run(sql, none, m_error);
    }
    bool Begin() { return m_open = Run("BEGIN"); }
    // When COMMIT fails, both flags stay set and the destructor still rolls back and ends the
    // batch. Once it succeeds they are cleared before EndBatch runs, so the destructor does not
    // end the batch a second time even if the write-back fails.
    bool Commit(std::string& error)
    {
        if (!Run("COMMIT")) {
            error = m_error;
            return false;
        }
        m_open = false;
        m_batch = false;
        return m_database.EndBatch(error);
    }
    const std::string& GetError() const { return m_error; }

private:
    dbDatabase& m_database;
    bool m_open = false;
    bool m_batch = true;
    std::string m_error;
};

// Rows go in many to a statement: each statement costs far more than a row in it.
class RowBatch {
public:
    RowBatch(ImportTransaction& transaction, const std::string& table) : m_transaction(transaction), m_table(table) {}

    // values: the row's SQL literals between commas. False when the statement of a full
    // batch failed: FindFault tells why.
    bool Add(long long line, const std::string& values)
    {
        m_rows.push_back({line, values});
        return m_rows.size() < kRowsPerStatement || Flush();
    }
    bool Flush()
    {
        if (m_rows.empty())
            return true;
        std::string sql = "INSERT INTO " + m_table;
        // Several rows become one compound SELECT, as in INSERT INTO t SELECT 1,2 UNION ALL SELECT
        // 3,4. A plain UNION would drop duplicate rows.
        if (m_rows.size() == 1)
            sql += " VALUES(" + m_rows[0].second + ")";
        else
            for (size_t i = 0; i < m_rows.size(); ++i)
                sql += (i ? " UNION ALL SELECT " : " SELECT ") + m_rows[i].second;
        // On failure the rows stay in m_rows, where FindFault needs them.
        if (!m_transaction.Run(sql))
            return false;
        m_stored += (long long)m_rows.size();
        m_rows.clear();
        return true;
    }
    // The row of the failed statement to blame, with the line it came from: the failed
    // statement stored none of them, so they go in one by one until one fails.
    std::string FindFault()
    {
        // Rows before the faulty one do get stored here, so the caller must give up the
        // transaction afterwards.
        for (const auto& row : m_rows)
            if (!m_transaction.Run("INSERT INTO " + m_table + " VALUES(" + row.second + ")"))
                return LinePlace(row.first) + ": " + m_transaction.GetError();
        return m_transaction.GetError();
    }
    long long Stored() const { return m_stored; }

private:
    static const size_t kRowsPerStatement = 100;

    ImportTransaction& m_transaction;
    std::string m_table;
    std::vector<std::pair<long long, std::string>> m_rows;
    long long m_stored = 0;
};

} // namespace

const std::vector<std::string>& ImportColumnTypes()
{
    static const std::vector<std::string> kTypes = {"", "TEXT", "INTEGER", "NUMERIC", "REAL", "BLOB"};
    return kTypes;
}

std::vector<std::string> ImportColumnNames(const std::vector<dbCsvField>& first, bool header)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < first.size(); ++i) {
        const std::string name = header ? first[i].m_text : std::string();
        // A header of id,,name gives id, column2, name: the number is the field's position, not a
        // count of the unnamed ones.
        names.push_back(name.empty() ? "column" + std::to_string(i + 1) : name);
    }
    return names;
}

// Takes the line out of the stream, so the caller must rewind or reopen it before reading records.
// Delimiters inside quotes count too.
char GuessCsvDelimiter(std::istream& in)
{
    // The first line, or as much of it as tells.
    const size_t enough = 64 * 1024;
    std::string line;
    for (int c = in.get(); c != EOF && c != '\n' && line.size() < enough; c = in.get())
        line += char(c);
    char best = ',';
    // Only a strictly higher count replaces the best so far: a tie keeps the comma, or the tab
    // against the semicolon. In a;b;c,d two semicolons beat one comma.
    for (char candidate : {'\t', ';'})
        if (std::count(line.begin(), line.end(), candidate) > std::count(line.begin(), line.end(), best))
            best = candidate;
    return best;
}

bool PreviewCsv(std::istream& in, const dbCsvFormat& format, const dbEncoding& encoding, size_t maxRows,
                std::vector<dbCsvRecord>& rows, bool& byteOrderMark, std::string& error)
{
    rows.clear();
    dbCsvReader reader(in, format, encoding);
    dbCsvRecord record;
    // The limit is tested before reading, so a fault after the last wanted record goes unreported.
    while (rows.size() < maxRows && reader.Next(record.m_fields)) {
        record.m_line = reader.RecordLine();
        rows.push_back(record);
    }
    byteOrderMark = reader.HadByteOrderMark();
    error = reader.GetError();
    return error.empty();
}

std::string RowCountProblem(const dbCsvRecord& record, const std::string& table,
                            const std::vector<std::string>& columns)
{
    const size_t have = record.m_fields.size();
    if (have == columns.size())
        return "";
    const std::string counts = ": the line has " + std::to_string(have) + (have == 1 ? " value, " : " values, ") + table
        + " has " + std::to_string(columns.size()) + (columns.size() == 1 ? " column" : " columns");
    if (have > columns.size())
        return LinePlace(record.m_line, columns.size() + 1) + counts;
    return LinePlace(record.m_line, have + 1) + counts + ": none for " + columns[have];
}

bool ImportTableColumns(dbDatabase& database, const std::string& table, std::vector<std::string>& columns)
{
    ColumnNames names;
    std::string error;
    // LIMIT 0 fetches no row, yet the result's columns are still named to the sink. A failure
    // leaves columns untouched and its reason is dropped.
    if (!database.Run("SELECT * FROM " + v2::QuoteName(table) + " LIMIT 0", names, error))
        return false;
    columns = names.m_names;
    return true;
}

dbImportOutcome ImportCsv(dbDatabase& database, std::istream& in, uint64_t totalBytes,
                          const dbCsvImportOptions& options, const dbImportProgress& progress, long long& rows,
                          std::string& error)
{
    rows = 0;
    auto fail = [&error](const std::string& why) {
        error = why;
        return dbImportOutcome::Failed;
    };
    dbEncoding encoding;
    std::string problem;
    if (!dbEncoding::Find(options.m_encoding, encoding, problem))
        return fail(problem);
    const std::string columnType = AsciiUpper(options.m_columnType);
    const std::vector<std::string>& types = ImportColumnTypes();
    if (std::find(types.begin(), types.end(), columnType) == types.end())
        return fail("no column type " + options.m_columnType);
    if (options.m_table.empty())
        return fail("no table named to import into");
    const dbCsvFormat& format = options.m_format;
    if (format.m_delimiter == format.m_quote || format.m_delimiter == '\r' || format.m_delimiter == '\n'
        || format.m_delimiter == '\0' || format.m_quote == '\r' || format.m_quote == '\n')
        return fail("the delimiter must be one character, other than the quote and a line break");
    // BEGIN does not nest in SQLite, and rolling back a failed import would also undo the changes
    // already pending.
    if (database.InTransaction())
        return fail("a transaction is open: commit it or roll it back before importing");
    std::vector<std::string> columns;
    const bool existing = ImportTableColumns(database, options.m_table, columns);
    if (options.m_newTable && existing)
        return fail("a table called " + options.m_table + " exists already");
    if (!options.m_newTable && !existing)
        return fail("there is no table called " + options.m_table);

    dbCsvReader reader(in, options.m_format, encoding);
    dbCsvRecord record;
    std::vector<dbCsvField>& fields = record.m_fields;
    // The first record is read before the transaction begins: it names a new table's columns, and
    // a fault here needs no undoing.
    const bool any = reader.Next(fields);
    if (!reader.GetError().empty())
        return fail(reader.GetError());
    if (!any)
        return fail("the file holds no lines");
    if (!existing)
        columns = ImportColumnNames(fields, options.m_header);

    ImportTransaction transaction(database);
    if (!transaction.Begin())
        return fail(transaction.GetError());
    const std::string table = v2::QuoteName(options.m_table);
    if (!existing) {
        std::string create = "CREATE TABLE " + table + "(";
        for (size_t i = 0; i < columns.size(); ++i)
            create += (i ? ", " : "") + v2::QuoteName(columns[i]) + (columnType.empty() ? "" : " " + columnType);
        if (!transaction.Run(create + ")"))
            return fail(transaction.GetError());
    }

    RowBatch batch(transaction, table);
    const std::string doing = "Importing into " + options.m_table + ": line ";
    bool cancelled = false;
    // A refusal is remembered: later calls return true without asking the report again. Without a
    // report nothing cancels here.
    auto stopped = [&]() {
        cancelled = cancelled
            || (progress.m_report
                && !progress.m_report(doing + std::to_string(reader.RecordLine()), reader.BytesRead(), totalBytes));
        return cancelled;
    };
    // A statement interrupted by Cancel fails too.
    auto batchFailed = [&]() { return stopped() ? dbImportOutcome::Cancelled : fail(batch.FindFault()); };
    long long records = options.m_header ? 1 : 0;
    // The first pass handles the record read above, as a header to skip or as a row; later ones
    // are always rows. An existing table's columns are not matched with the header's names, so
    // values go in by position.
    for (bool isRow = !options.m_header;; isRow = true) {
        // A blank line cannot be a row of several columns; in a table of one it is
        // the row whose value is empty (or NULL), as an export writes it.
        const bool blank = fields.size() == 1 && fields[0].m_text.empty() && !fields[0].m_quoted;
        record.m_line = reader.RecordLine();
        if (isRow && !(blank && columns.size() > 1)) {
            const std::string mismatch = RowCountProblem(record, options.m_table, columns);
            if (!mismatch.empty())
                return fail(mismatch);
            std::string values;
            for (size_t i = 0; i < fields.size(); ++i) {
                const dbCsvField& field = fields[i];
                // The SQL is handed to the engine as a zero-terminated string, so such a value
                // would cut the statement short.
                if (field.m_text.find('\0') != std::string::npos)
                    return fail(LinePlace(record.m_line, i + 1) + ": a value holds a zero byte");
                if (i)
                    values += ",";
                // With m_emptyIsNull, the record a,,"" stores the text a, NULL and an empty text.
                values += options.m_emptyIsNull && field.m_text.empty() && !field.m_quoted
                    ? std::string("NULL") : v2::QuoteText(field.m_text);
            }
            // A cancel is checked before FindFault, which would otherwise run up to 100 rows again
            // to look for a fault that is not in them.
            if (!batch.Add(record.m_line, values))
                return batchFailed();
        }
        if (++records % kRowsBetweenReports == 0 && stopped())
            return dbImportOutcome::Cancelled;
        if (!reader.Next(fields))
            break;
    }
    // Next returns false both at the end and on a fault; only the error tells them apart.
    if (!reader.GetError().empty())
        return fail(reader.GetError());
    // Sends the rows left below a full batch: of 250 rows, two statements of 100 went out in the
    // loop and 50 remain.
    if (!batch.Flush())
        return batchFailed();
    rows = batch.Stored();
    if (stopped())
        return dbImportOutcome::Cancelled;
    if (progress.m_beforeCommit)
        progress.m_beforeCommit();
    if (!transaction.Commit(error))
        return dbImportOutcome::Failed;
    return dbImportOutcome::Imported;
}
