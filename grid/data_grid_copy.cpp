// Find in the data grid's cells, and Copy of them.
#include <algorithm>
#include <map>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

#include "app/globals.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/text.h"
#include "grid/cell_copy.h"
#include "grid/data_grid.h"
#include "grid/find_cells.h"
#include "grid/row_sql.h"
#include "grid/stored_literals.h"

// Searches the cells from the grid cursor and moves the cursor to a hit, and turns selected rows
// into clipboard text in two forms. SelectionText takes the values from the grid as loaded,
// whereas CopyAsInsert takes only the rowids from it and reads the values from the database again,
// so it needs a described table with a rowid. Both get their rows from SelectedDataRows and their
// text goes out through CopyToClipboard.
bool dbDataGrid::FindText(const wxString& text, bool forward, bool matchCase)
{
    // The "more..." row is searched as empty text, so its label is not taken for a value.
    auto value = [this](int row, int col) { return m_table->IsMoreRow(row) ? wxString() : m_table->GetValue(row, col); };
    const dbCellPosition found = FindCell(GetNumberRows(), GetNumberCols(), value,
                                          {GetGridCursorRow(), GetGridCursorCol()}, text, forward, matchCase);
    if (found.m_row < 0)
        return false;
    SetGridCursor(found.m_row, found.m_col);
    SelectRow(found.m_row);
    MakeCellVisible(found.m_row, found.m_col);
    return true;
}

std::vector<int> dbDataGrid::SelectedDataRows() const
{
    return SelectedRowsBut([this](int row) { return m_table->IsMoreRow(row); });
}

wxString dbDataGrid::SelectionText() const
{
    // No value stands for NULL, which keeps it apart from an empty text.
    auto cell = [this](int row, int col) -> std::optional<wxString> {
        if (m_table->IsNullCell(row, col) || m_table->IsMoreRow(row))
            return std::nullopt;
        // The clipboard takes text: a BLOB's bytes, zero bytes and all, go as their
        // literal, which SQL and the value viewer's hexadecimal page read back.
        if (m_table->IsBlobCell(row, col))
            return QuoteSqlBlob(dbBytes(m_table->GetValue(row, col)));
        return m_table->GetValue(row, col);
    };
    const int cursorRow = GetGridCursorRow();
    const int cursorCol = GetGridCursorCol();
    const std::vector<int> rows = SelectedDataRows();
    dbCopiedRows copied;
    // One row goes out whole only with the cursor in the rowid column: with one row selected and
    // the cursor in column 2, just that cell is copied.
    if (rows.size() > 1 || (cursorCol == 0 && !m_rowid.empty() && !rows.empty())) {
        for (int row : rows) {
            copied.emplace_back();
            for (int col = 0; col < GetNumberCols(); ++col)
                copied.back().push_back(cell(row, col));
        }
    } else if (cursorRow >= 0 && cursorRow < GetNumberRows() && cursorCol >= 0 && cursorCol < GetNumberCols()) {
        copied.push_back({cell(cursorRow, cursorCol)});
    }
    return copied.empty() ? wxString() : TabSeparatedText(copied);
}

bool dbDataGrid::CopyToClipboard(const wxString& text)
{
    wxClipboardLocker locker;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    if (!locker || !wxTheClipboard->SetData(new wxTextDataObject(text))) {
        g_messagesText->SetValue("Error: the clipboard cannot be written");
        return false;
    }
    return true;
}

bool dbDataGrid::CopyAsInsert()
{
    const dbTableInfo* info = ShownTableInfo();
    if (!info || m_rowid.empty())
        return false;
    std::vector<wxString> keys;
    for (int row : SelectedDataRows()) {
        // Grid column 0 holds the rowid; a row without one there has no table row to read.
        const wxString key = m_table->GetValue(row, 0);
        if (IsRowid(key))
            keys.push_back(key);
    }
    if (keys.empty()) {
        g_messagesText->SetValue("Error: no row of the table is selected");
        return false;
    }
    std::vector<wxString> columns;
    for (const dbColumnInfo& column : info->m_columns)
        columns.push_back(column.m_name);
    std::map<wxString, std::vector<wxString>> stored;
    wxString error;
    if (!ReadStoredLiterals(g_connection, m_shownTable, m_rowid, columns, keys, stored, error)) {
        g_messagesText->SetValue("Error: " + error);
        return false;
    }
    wxString text;
    // Walking keys rather than the map keeps the grid's order: as text, "10" sorts before "2". A
    // key that was not read back is passed over.
    for (const wxString& key : keys)
        if (auto row = stored.find(key); row != stored.end())
            text += InsertStatement(m_shownTable, columns, row->second) + ";\n";
    return CopyToClipboard(text);
}

void dbDataGrid::OnCopy(wxCommandEvent&)
{
    CopyToClipboard(SelectionText());
}

void dbDataGrid::OnCopyInsert(wxCommandEvent&)
{
    CopyAsInsert();
}
