/*
 * Runs a SQL text on the connection's database and keeps what it returns as one flat table. The
 * bytes of all cells lie in one buffer, and a parallel list holds each cell's offset, row after
 * row, with the column names as the first row. Run empties the table, then the sink fills it as
 * the statements are stepped. The name row is stored only when a first row arrives, so a query
 * without rows leaves its names in m_statementColumns alone.
 */
#include "db/result.h"

#include "db/connection.h"
#include "db/text.h"

namespace {

// Marks NULL, which keeps it apart from an empty text: that one has a real offset, pointing at its
// zero byte.
constexpr size_t kNullCell = SIZE_MAX;

} // namespace

// Gathers the rows of every statement into one table, as the result holds it.
class dbResult::Sink : public dbRowSink {
public:
    Sink(dbResult& result, int maxRows, const std::function<bool(const dbResult&)>& eachRow)
        : m_result(result), m_maxRows(maxRows), m_eachRow(eachRow)
    {
    }

    void Columns(const std::vector<std::string>& names) override
    {
        m_result.m_statementColumns.push_back(names);
    }

    Answer Row(const dbRow& row, std::string& error) override
    {
        dbResult& result = m_result;
        const int columns = static_cast<int>(row.m_cells.size());
        // The first row of the whole text fixes the column count for all later statements. The
        // header only borrows the name strings, which is enough because AddRow copies their bytes.
        if (result.m_cells.empty()) {
            result.m_columnCount = columns;
            dbRow header;
            for (const std::string& name : result.m_statementColumns.back()) {
                header.m_cells.push_back(name.c_str());
                header.m_lengths.push_back(name.size());
                header.m_blobs.push_back(false);
            }
            result.AddRow(header);
        } else if (columns != result.m_columnCount) {
            error = "sqlite_get_table() called with two or more incompatible queries";
            return Answer::Fail;
        }
        // Tested before the row is stored, so m_moreRows means that a further row really came:
        // with maxRows 2, two rows leave it false and a third sets it. Once set, it also ends each
        // later statement at its first row.
        if (result.m_moreRows || (m_maxRows >= 0 && result.m_rowCount >= m_maxRows)) {
            result.m_moreRows = true;
            return Answer::Enough;
        }
        // Measured after the header went in, so that cutting back to these sizes keeps it.
        const size_t textBefore = result.m_text.size();
        const size_t cellsBefore = result.m_cells.size();
        result.AddRow(row);
        ++result.m_rowCount;
        if (m_eachRow) {
            // A false answer takes effect when the next row arrives, which is then refused above.
            result.m_moreRows = !m_eachRow(result);
            // Only the header row stays.
            result.m_text.resize(textBefore);
            result.m_cells.resize(cellsBefore);
            result.m_blobCells.resize(cellsBefore);
            result.m_rowCount = 0;
        }
        return Answer::More;
    }

private:
    dbResult& m_result;
    const int m_maxRows;
    const std::function<bool(const dbResult&)>& m_eachRow;
};

dbResult::dbResult(dbConnection* connection) : m_connection(connection) {}

void dbResult::Clear()
{
    ClearRows();
    m_error.clear();
    m_statementColumns.clear();
}

void dbResult::ClearRows()
{
    m_text.clear();
    m_cells.clear();
    m_blobCells.clear();
    m_rowCount = 0;
    m_columnCount = 0;
    m_moreRows = false;
}

bool dbResult::Query(const wxString& sql)
{
    return Query(sql, -1);
}

bool dbResult::Query(const wxString& sql, int maxRows)
{
    return Run(dbBytes(sql), maxRows, nullptr);
}

bool dbResult::QueryEach(const wxString& sql, const std::function<bool(const dbResult&)>& eachRow)
{
    return Run(dbBytes(sql), -1, eachRow);
}

bool dbResult::Run(const std::string& sql, int maxRows, const std::function<bool(const dbResult&)>& eachRow)
{
    Clear();
    Sink sink(*this, maxRows, eachRow);
    std::string error;
    bool ran;
    {
        // Held for the whole run, and so also while eachRow is called.
        dbLock lock(m_connection);
        ran = m_connection->m_database.Run(sql, sink, error);
    }
    if (ran)
        return true;
    m_error = dbText(error);
    ClearRows();  // a failed run shows no rows, but keeps the columns its statements named
    return false;
}

void dbResult::AddRow(const dbRow& row)
{
    for (size_t c = 0; c < row.m_cells.size(); ++c) {
        const char* text = row.m_cells[c];
        m_blobCells.push_back(row.m_blobs[c]);
        if (!text) {
            m_cells.push_back(kNullCell);
            continue;
        }
        m_cells.push_back(m_text.size());
        // Copied by length, so a zero byte inside a BLOB does not cut it short.
        m_text.insert(m_text.end(), text, text + row.m_lengths[c]);
        m_text.push_back('\0');
    }
}

const char* dbResult::GetColumnName(int column) const
{
    // The names are the first cells of the table, so this needs a result that has received a row.
    return &m_text[m_cells[column]];
}

const char* dbResult::GetCell(int row, int column) const
{
    const size_t offset = m_cells[CellIndex(row, column)];
    return offset == kNullCell ? nullptr : &m_text[offset];
}

size_t dbResult::GetCellLength(int row, int column) const
{
    // Each cell's bytes and zero byte run up to the next cell that is no NULL.
    const size_t cell = CellIndex(row, column);
    if (m_cells[cell] == kNullCell)
        return 0;
    size_t next = cell + 1;
    while (next < m_cells.size() && m_cells[next] == kNullCell)
        ++next;
    // For a row of ab, NULL and c at offsets 0, none and 3 in a buffer of 5 bytes, the first
    // length is 3 - 0 - 1 = 2 and the last 5 - 3 - 1 = 1.
    return (next < m_cells.size() ? m_cells[next] : m_text.size()) - m_cells[cell] - 1;
}

bool dbResult::IsBlobCell(int row, int column) const
{
    return m_blobCells[CellIndex(row, column)];
}

int dbResult::GetChanges() const
{
    // Asked of the database at the time of the call, so a later text run on the same connection
    // changes the answer.
    dbLock lock(m_connection);
    return m_connection->m_database.GetChanges();
}
