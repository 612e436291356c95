#include "db/csv_import.h"

#include <algorithm>

#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"

namespace {

// Rows read between two reports of the progress.
const long long kRowsBetweenReports = 256;

wxString LinePlace(long long line, size_t column = 0)
{
    return column ? wxString::Format("line %lld, column %zu", line, column) : wxString::Format("line %lld", line);
}

// The import's transaction, rolled back unless committed, and the batch that writes a
// version-2 file back once, at the commit.
class ImportTransaction {
public:
    explicit ImportTransaction(dbConnection& connection) : m_connection(connection) { connection.BeginBatch(); }
    ~ImportTransaction()
    {
        if (m_open)
            Run("ROLLBACK");
        wxString ignored;
        if (m_batch)
            m_connection.EndBatch(ignored);
    }
    ImportTransaction(const ImportTransaction&) = delete;
    ImportTransaction& operator=(const ImportTransaction&) = delete;

    bool Run(const wxString& sql)
    {
        dbResult result(&m_connection);
        const bool ran = result.Query(sql);
        m_error = result.GetError();
        return ran;
    }
    bool Begin() { return m_open = Run("BEGIN"); }
    bool Commit(wxString& error)
    {
        if (!Run("COMMIT")) {
            error = m_error;
            return false;
        }
        m_open = false;
        m_batch = false;
        return m_connection.EndBatch(error);
    }
    const wxString& GetError() const { return m_error; }

private:
    dbConnection& m_connection;
    bool m_open = false;
    bool m_batch = true;
    wxString m_error;
};

// Rows go in many to a statement: each statement costs far more than a row in it.
class RowBatch {
public:
    RowBatch(ImportTransaction& transaction, const wxString& table) : m_transaction(transaction), m_table(table) {}

    // values: the row's SQL literals between commas. False when the statement of a full
    // batch failed: FindFault tells why.
    bool Add(long long line, const wxString& values)
    {
        m_rows.push_back({line, values});
        return m_rows.size() < kRowsPerStatement || Flush();
    }
    bool Flush()
    {
        if (m_rows.empty())
            return true;
        wxString sql = "INSERT INTO " + m_table;
        if (m_rows.size() == 1)
            sql += " VALUES(" + m_rows[0].second + ")";
        else
            for (size_t i = 0; i < m_rows.size(); ++i)
                sql += (i ? " UNION ALL SELECT " : " SELECT ") + m_rows[i].second;
        if (!m_transaction.Run(sql))
            return false;
        m_stored += (long long)m_rows.size();
        m_rows.clear();
        return true;
    }
    // The row of the failed statement to blame, with the line it came from: the failed
    // statement stored none of them, so they go in one by one until one fails.
    wxString FindFault()
    {
        for (const auto& row : m_rows)
            if (!m_transaction.Run("INSERT INTO " + m_table + " VALUES(" + row.second + ")"))
                return LinePlace(row.first) + ": " + m_transaction.GetError();
        return m_transaction.GetError();
    }
    long long Stored() const { return m_stored; }

private:
    static const size_t kRowsPerStatement = 100;

    ImportTransaction& m_transaction;
    wxString m_table;
    std::vector<std::pair<long long, wxString>> m_rows;
    long long m_stored = 0;
};

} // namespace

const std::vector<wxString>& ImportColumnTypes()
{
    static const std::vector<wxString> kTypes = {"", "TEXT", "INTEGER", "NUMERIC", "REAL", "BLOB"};
    return kTypes;
}

std::vector<wxString> ImportColumnNames(const std::vector<dbCsvField>& first, bool header)
{
    std::vector<wxString> names;
    for (size_t i = 0; i < first.size(); ++i) {
        const wxString name = header ? dbText(first[i].m_text) : wxString();
        names.push_back(name.empty() ? wxString::Format("column%zu", i + 1) : name);
    }
    return names;
}

char GuessCsvDelimiter(std::istream& in)
{
    // The first line, or as much of it as tells.
    const size_t enough = 64 * 1024;
    std::string line;
    for (int c = in.get(); c != EOF && c != '\n' && line.size() < enough; c = in.get())
        line += char(c);
    char best = ',';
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
    while (rows.size() < maxRows && reader.Next(record.m_fields)) {
        record.m_line = reader.RecordLine();
        rows.push_back(record);
    }
    byteOrderMark = reader.HadByteOrderMark();
    error = reader.GetError();
    return error.empty();
}

wxString RowCountProblem(const dbCsvRecord& record, const wxString& table, const std::vector<wxString>& columns)
{
    const size_t have = record.m_fields.size();
    if (have == columns.size())
        return "";
    const wxString counts = wxString::Format(": the line has %zu %s, ", have, have == 1 ? "value" : "values") + table
        + wxString::Format(" has %zu %s", columns.size(), columns.size() == 1 ? "column" : "columns");
    if (have > columns.size())
        return LinePlace(record.m_line, columns.size() + 1) + counts;
    return LinePlace(record.m_line, have + 1) + counts + ": none for " + columns[have];
}

dbImportOutcome ImportCsv(dbConnection& connection, std::istream& in, uint64_t totalBytes,
                          const dbCsvImportOptions& options, const dbImportProgress& progress, long long& rows,
                          wxString& error)
{
    rows = 0;
    auto fail = [&error](const wxString& why) {
        error = why;
        return dbImportOutcome::Failed;
    };
    dbEncoding encoding;
    std::string problem;
    if (!dbEncoding::Find(options.m_encoding, encoding, problem))
        return fail(dbText(problem));
    const std::vector<wxString>& types = ImportColumnTypes();
    if (std::find(types.begin(), types.end(), options.m_columnType.Upper()) == types.end())
        return fail("no column type " + options.m_columnType);
    if (options.m_table.empty())
        return fail("no table named to import into");
    const dbCsvFormat& format = options.m_format;
    if (format.m_delimiter == format.m_quote || format.m_delimiter == '\r' || format.m_delimiter == '\n'
        || format.m_delimiter == '\0' || format.m_quote == '\r' || format.m_quote == '\n')
        return fail("the delimiter must be one character, other than the quote and a line break");
    if (connection.InTransaction())
        return fail("a transaction is open: commit it or roll it back before importing");
    const dbTableInfo* existing = connection.FindTable(options.m_table);
    if (options.m_newTable && existing)
        return fail("a table called " + options.m_table + " exists already");
    if (!options.m_newTable && !existing)
        return fail("there is no table called " + options.m_table);

    dbCsvReader reader(in, options.m_format, encoding);
    dbCsvRecord record;
    std::vector<dbCsvField>& fields = record.m_fields;
    const bool any = reader.Next(fields);
    if (!reader.GetError().empty())
        return fail(dbText(reader.GetError()));
    if (!any)
        return fail("the file holds no lines");

    std::vector<wxString> columns;
    if (existing)
        for (const dbColumnInfo& column : existing->m_columns)
            columns.push_back(column.m_name);
    else
        columns = ImportColumnNames(fields, options.m_header);

    ImportTransaction transaction(connection);
    if (!transaction.Begin())
        return fail(transaction.GetError());
    const wxString table = QuoteSqlName(options.m_table);
    if (!existing) {
        wxString create = "CREATE TABLE " + table + "(";
        for (size_t i = 0; i < columns.size(); ++i)
            create += (i ? ", " : "") + QuoteSqlName(columns[i])
                + (options.m_columnType.empty() ? wxString() : " " + options.m_columnType.Upper());
        if (!transaction.Run(create + ")"))
            return fail(transaction.GetError());
    }

    RowBatch batch(transaction, table);
    const std::string doing = dbBytes("Importing into " + options.m_table + ": line ");
    bool cancelled = false;
    auto stopped = [&]() {
        cancelled = cancelled
            || (progress.m_report
                && !progress.m_report(doing + std::to_string(reader.RecordLine()), reader.BytesRead(), totalBytes));
        return cancelled;
    };
    // A statement interrupted by Cancel fails too.
    auto batchFailed = [&]() { return stopped() ? dbImportOutcome::Cancelled : fail(batch.FindFault()); };
    long long records = options.m_header ? 1 : 0;
    for (bool isRow = !options.m_header;; isRow = true) {
        // A blank line cannot be a row of several columns; in a table of one it is
        // the row whose value is empty (or NULL), as an export writes it.
        const bool blank = fields.size() == 1 && fields[0].m_text.empty() && !fields[0].m_quoted;
        record.m_line = reader.RecordLine();
        if (isRow && !(blank && columns.size() > 1)) {
            const wxString mismatch = RowCountProblem(record, options.m_table, columns);
            if (!mismatch.empty())
                return fail(mismatch);
            wxString values;
            for (size_t i = 0; i < fields.size(); ++i) {
                const dbCsvField& field = fields[i];
                if (field.m_text.find('\0') != std::string::npos)
                    return fail(LinePlace(record.m_line, i + 1) + ": a value holds a zero byte");
                if (i)
                    values += ",";
                values += options.m_emptyIsNull && field.m_text.empty() && !field.m_quoted
                    ? wxString("NULL") : QuoteSqlText(dbText(field.m_text));
            }
            if (!batch.Add(record.m_line, values))
                return batchFailed();
        }
        if (++records % kRowsBetweenReports == 0 && stopped())
            return dbImportOutcome::Cancelled;
        if (!reader.Next(fields))
            break;
    }
    if (!reader.GetError().empty())
        return fail(dbText(reader.GetError()));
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
