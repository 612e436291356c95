// Runs one SQL text on a connection and holds its answer as a table of text cells.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

class dbConnection;
struct dbRow;

class dbResult {
public:
    explicit dbResult(dbConnection* connection);
    dbResult(const dbResult&) = delete;
    dbResult& operator=(const dbResult&) = delete;

    // Runs every statement of sql in order. The rows of all statements that return
    // rows form one table; statements returning different numbers of columns make
    // the text fail. False on failure, with the engine's message in GetError.
    bool Query(const wxString& sql);

    // The same, keeping at most maxRows data rows: reading stops at the first row
    // beyond them, and HasMoreRows tells whether there was one.
    bool Query(const wxString& sql, int maxRows);

    // The same, handing each data row to eachRow as soon as it is read, as row 0
    // (GetCell(0, column)), instead of keeping it: a result of any size in little
    // memory. eachRow returns false to stop reading (HasMoreRows then tells so).
    bool QueryEach(const wxString& sql, const std::function<bool(const dbResult&)>& eachRow);

    bool HasMoreRows() const { return m_moreRows; }
    int GetRowCount() const { return m_rowCount; }
    int GetColumnCount() const { return m_columnCount; }

    // Header cell: the name of result column column.
    const char* GetColumnName(int column) const;

    // The result column names of each statement that has any, in order, also when
    // it returned no row (the header row then stays empty).
    const std::vector<std::vector<std::string>>& GetStatementColumns() const { return m_statementColumns; }

    // Data cell, or none for SQL NULL: its bytes and a zero byte after them.
    const char* GetCell(int row, int column) const;
    // The cell's length in bytes (a value may hold zero bytes), and whether it is a
    // BLOB, whose bytes are as stored rather than a text in UTF-8.
    size_t GetCellLength(int row, int column) const;
    bool IsBlobCell(int row, int column) const;

    // Rows inserted, changed or deleted by the last SQL text run on the connection.
    int GetChanges() const;

    const wxString& GetError() const { return m_error; }

private:
    class Sink;

    bool Run(const std::string& sql, int maxRows, const std::function<bool(const dbResult&)>& eachRow);
    void Clear();
    void ClearRows();
    void AddRow(const dbRow& row);
    size_t CellIndex(int row, int column) const { return size_t(row + 1) * size_t(m_columnCount) + size_t(column); }

    dbConnection* m_connection;
    std::vector<char> m_text;          // every cell's bytes, each ending in a zero byte
    std::vector<size_t> m_cells;       // per cell, header row first: offset into m_text
    std::vector<bool> m_blobCells;     // per cell: a BLOB
    std::vector<std::vector<std::string>> m_statementColumns;
    int m_rowCount = 0;
    int m_columnCount = 0;
    bool m_moreRows = false;
    wxString m_error;
};
