/*
 * Runs the statements of a SQL text one after another and packs their rows into one table, with
 * the cells' bytes end to end in m_text and the offset of each in m_cells. The public queries meet
 * in Run, which puts the SQL into the file's encoding and empties the table on failure. RunText
 * steps the statements under the connection's lock and calls the connection before, between and
 * after them. Cell pointers lead into m_text, so the next query makes them invalid.
 */
#include "db/result.h"

#include <sqlite3.h>

#include "db/connection.h"
#include "db/text.h"

namespace {

// Stands for SQL NULL in m_cells. An empty text has a real offset, to a lone zero byte, so the two
// stay apart.
constexpr size_t kNullCell = SIZE_MAX;

} // namespace

dbResult::dbResult(dbConnection* connection) : m_connection(connection) {}

void dbResult::Clear()
{
    m_text.clear();
    m_cells.clear();
    m_rowCount = 0;
    m_columnCount = 0;
    m_moreRows = false;
    m_error.clear();
    m_statementColumns.clear();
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
    // The SQL goes to the file in its encoding, and what comes back is read in it.
    const dbEncoding& encoding = m_connection->GetEncoding();
    std::string stored, reason;
    if (!encoding.FromUtf8(sql, stored, reason)) {
        m_error = dbText(reason);
        return false;
    }
    // The message may quote stored bytes, so it is decoded like a cell. Rows read before the
    // failure are dropped, but m_statementColumns keeps the names gathered so far.
    if (!RunText(stored, maxRows, eachRow)) {
        std::string shown;
        encoding.ToUtf8(dbBytes(m_error), shown);
        m_error = dbText(shown);
        m_text.clear();
        m_cells.clear();
        m_rowCount = 0;
        m_columnCount = 0;
        m_moreRows = false;
        return false;
    }
    return true;
}

void dbResult::AddRow(sqlite3_stmt* statement, bool header)
{
    const dbEncoding& encoding = m_connection->GetEncoding();
    std::string shown;
    for (int c = 0; c < m_columnCount; ++c) {
        const char* text = header ? sqlite3_column_name(statement, c)
                                  : reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        if (!text) {
            m_cells.push_back(kNullCell);
            continue;
        }
        // Offsets are kept, not pointers, because m_text may move as it grows. Cells "ab" and "c"
        // in an empty table get offsets 0 and 3, the zero byte counted.
        m_cells.push_back(m_text.size());
        if (!encoding.IsDefault()) {
            encoding.ToUtf8(text, shown);
            text = shown.c_str();
        }
        m_text.insert(m_text.end(), text, text + std::char_traits<char>::length(text) + 1);
    }
}

bool dbResult::RunText(const std::string& sql, int maxRows, const std::function<bool(const dbResult&)>& eachRow)
{
    wxString error;
    bool failed = false;
    int changes = 0;
    {
        dbLock lock(m_connection);
        m_connection->BeginText(sql);
        const char* tail = sql.c_str();
        while (!failed) {
            sqlite3_stmt* statement = nullptr;
            if (!m_connection->NextStatement(tail, &statement, error)) {
                failed = true;
                break;
            }
            if (!statement)
                break;  // the end of the text
            // A statement may have read the file again: the handle is the current one.
            sqlite3* handle = lock.GetHandle();
            if (!m_connection->CheckStatement(statement, error)) {
                sqlite3_finalize(statement);
                failed = true;
                break;
            }
            // A statement for which this is true is dropped without a step: it adds no column
            // names, rows or changes, and AfterStatement is not called for it.
            if (m_connection->RunsItself(statement)) {
                sqlite3_finalize(statement);
                continue;
            }
            const bool readOnly = sqlite3_stmt_readonly(statement) != 0;
            if (const int columns = sqlite3_column_count(statement)) {
                m_statementColumns.emplace_back();
                for (int c = 0; c < columns; ++c) {
                    std::string name;
                    m_connection->GetEncoding().ToUtf8(sqlite3_column_name(statement, c), name);
                    m_statementColumns.back().push_back(name);
                }
            }
            const sqlite3_int64 totalBefore = sqlite3_total_changes64(handle);
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                const int columns = sqlite3_column_count(statement);
                // The first row of the whole text sets the width and the header. A two-column
                // SELECT followed by a three-column one fails at the second's first row, but
                // passes when the second returns none.
                if (m_cells.empty()) {
                    m_columnCount = columns;
                    AddRow(statement, true);
                } else if (columns != m_columnCount) {
                    error = "sqlite_get_table() called with two or more incompatible queries";
                    failed = true;
                    break;
                }
                // With maxRows 2 the third row sets m_moreRows and is not kept. A statement that
                // may write is still stepped to its end, so that AfterStatement sees it finished.
                // The flag stays set, so later statements keep no rows either.
                if (m_moreRows || (maxRows >= 0 && m_rowCount >= maxRows)) {
                    m_moreRows = true;
                    if (readOnly)
                        break;  // nothing more to learn from this statement
                    continue;
                }
                const size_t textBefore = m_text.size();
                const size_t cellsBefore = m_cells.size();
                AddRow(statement, false);
                ++m_rowCount;
                if (eachRow) {
                    // When eachRow returns false, the test above stops the reading at the next
                    // row.
                    m_moreRows = !eachRow(*this);
                    // Only the header row stays.
                    m_text.resize(textBefore);
                    m_cells.resize(cellsBefore);
                    m_rowCount = 0;
                }
            }
            // SQLITE_ROW here means the loop was left on purpose, by the row limit or a column
            // mismatch, so it is no engine error.
            if (!failed && rc != SQLITE_ROW && rc != SQLITE_DONE) {
                error = m_connection->StatementError(handle);
                failed = true;
            }
            if (sqlite3_total_changes64(handle) != totalBefore && m_connection->CountsChanges())
                changes += m_connection->StatementChanges();
            wxString afterError;
            // Called after a failure too, then with false for the finished flag. An earlier error
            // is kept over the one reported here.
            if (!m_connection->AfterStatement(statement, !failed && rc == SQLITE_DONE, afterError) && !failed) {
                error = afterError;
                failed = true;
            }
            sqlite3_finalize(statement);
        }
        // Kept on the connection, so GetChanges gives the same count from every dbResult that
        // shares it.
        m_connection->m_lastChanges = changes;
        wxString saveError;
        if (!m_connection->AfterText(saveError) && !failed) {
            error = saveError;
            failed = true;
        }
    }
    if (failed)
        m_error = error;
    return !failed;
}

const char* dbResult::GetColumnName(int column) const
{
    // Needs a header row, which exists only once some statement has returned a row.
    return &m_text[m_cells[column]];
}

const char* dbResult::GetCell(int row, int column) const
{
    // The header takes the first m_columnCount entries, hence row + 1: with 3 columns, cell (1, 2)
    // is entry 2 * 3 + 2 = 8. Nothing checks the range, so callers stay within the counts.
    const size_t offset = m_cells[(row + 1) * m_columnCount + column];
    return offset == kNullCell ? nullptr : &m_text[offset];
}

int dbResult::GetChanges() const
{
    dbLock lock(m_connection);
    return m_connection->m_lastChanges;
}
