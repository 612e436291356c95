#include "grid/data_grid.h"

#include <algorithm>
#include <vector>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/row_limit.h"
#include "grid/row_sql.h"
#include "grid/table_query.h"

namespace {

// A key that is not a whole number is never written into a statement: it is no
// rowid (the "more..." row, a view's row, a column of the table named rowid).
wxString NotARowidMessage(const wxString& key)
{
    return key.empty() ? wxString("Error: the row has no rowid") : "Error: '" + key + "' is not a rowid";
}

void ShowMessage(const wxString& message)
{
    g_messagesText->SetValue(message);
}

} // namespace

wxBEGIN_EVENT_TABLE(dbDataGrid, dbGrid)
    EVT_KEY_DOWN(dbDataGrid::OnKeyDown)
    EVT_MENU(ID_POPUP_DELETE, dbDataGrid::OnDeleteRow)
    EVT_MENU(ID_POPUP_ADD, dbDataGrid::OnAddRow)
    EVT_GRID_CELL_CHANGED(dbDataGrid::OnCellChange)
    EVT_GRID_CELL_LEFT_CLICK(dbDataGrid::OnCellLeftClick)
    EVT_GRID_CELL_RIGHT_CLICK(dbDataGrid::OnCellRightClick)
wxEND_EVENT_TABLE()

int ReadRowLimit()
{
    return ParseRowLimit(g_maxRowsText->GetValue());
}

dbDataGrid::dbDataGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id) {}

void dbDataGrid::LoadTable(wxString name)
{
    LoadQuery(name, SelectAllFrom(name));
}

void dbDataGrid::LoadQuery(wxString name, wxString sql)
{
    if (!g_dbOpen)
        return;
    // An edit still open is written to the rows it was made in before they go.
    FinishCellEdit();
    g_gridSql = sql;
    // Reading one row beyond the limit tells whether rows were left out, however
    // large the table.
    dbResult result(g_connection);
    result.Query(name.empty() ? sql : AddRowidColumn(sql), ReadRowLimit());
    ShowResult(name, result);
}

void dbDataGrid::ShowQueryResult(wxString sql, const dbResult& result)
{
    FinishCellEdit();
    g_gridSql = sql;
    ShowResult("", result);
}

void dbDataGrid::ShowResult(const wxString& name, const dbResult& result)
{
    ++m_loads;
    m_clickedRow = 0;
    m_shownTable = name;
    const bool table = !name.empty();
    const int limit = ReadRowLimit();
    const int rows = std::min(result.GetRowCount(), limit);
    const bool more = result.HasMoreRows() || result.GetRowCount() > limit;
    const int columns = result.GetColumnCount();

    Reload(0, NewStyle(table, !table), [&](dbGridTable& cells) {
        if (rows > 0 || more) {
            cells.SetColumnCount(columns);
            for (int c = 0; c < columns; ++c)
                cells.AppendBytes(result.GetColumnName(c));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    cells.AppendCleanBytes(result.GetCell(r, c));
            cells.SetMoreRow(more);
        } else if (table) {
            // No rows to take the names from: the heading comes from the table's
            // description, or is "rowid" alone when the table is gone.
            const dbTableInfo* info = g_connection->FindTable(name);
            const int tableColumns = info ? info->GetColumnCount() : 0;
            cells.SetColumnCount(tableColumns + 1);
            cells.AppendText("rowid");
            for (int c = 0; c < tableColumns; ++c)
                cells.AppendText(info->m_columns[c].m_name);
        }
    });
    FitColumns();
}

const dbTableInfo* dbDataGrid::ShownTableInfo() const
{
    return g_dbOpen && !m_shownTable.empty() ? g_connection->FindTable(m_shownTable) : nullptr;
}

void dbDataGrid::ReloadLater()
{
    const unsigned load = m_loads;
    CallAfter([this, load]() {
        if (load == m_loads)
            LoadQuery(m_shownTable, g_gridSql);
    });
}

void dbDataGrid::OnCellLeftClick(wxGridEvent& event)
{
    m_clickedRow = event.GetRow();
    // A click on the heading row selects nothing.
    if (event.GetRow() != 0)
        event.Skip();
}

void dbDataGrid::OnCellRightClick(wxGridEvent& event)
{
    m_clickedRow = event.GetRow();
    wxMenu menu;
    menu.Append(ID_POPUP_DELETE, "Delete");
    menu.Append(ID_POPUP_ADD, "Add");
    PopupMenu(&menu, event.GetPosition());
    if (event.GetRow() != 0)
        event.Skip();
}

void dbDataGrid::OnKeyDown(wxKeyEvent& event)
{
    // A key that deleted a row is not passed on: the grid would take it as the
    // start of an edit of whatever cell is current once the rows are shown again.
    const int key = event.GetKeyCode();
    if ((key == WXK_BACK || key == WXK_DELETE) && DeleteRow())
        return;
    event.Skip();
}

void dbDataGrid::OnDeleteRow(wxCommandEvent&)
{
    DeleteRow();
}

bool dbDataGrid::DeleteRow()
{
    if (m_shownTable.empty() || m_clickedRow <= 0 || m_clickedRow >= GetNumberRows())
        return false;
    const wxString key = GetCellValue(m_clickedRow, 0);
    if (key.empty())
        return false;
    if (!IsRowid(key)) {
        ShowMessage(NotARowidMessage(key) + " , ");
    } else {
        dbResult result(g_connection);
        const bool deleted = result.Query(DeleteStatement(m_shownTable, key));
        ShowMessage(deleted ? wxString("Row has been deleted.") : "Error: " + result.GetError() + " , ");
    }
    ReloadLater();
    return true;
}

void dbDataGrid::OnAddRow(wxCommandEvent&)
{
    const dbTableInfo* info = ShownTableInfo();
    if (!info || GetNumberCols() == 0)
        return;
    AppendRows(1);
    const int row = GetNumberRows() - 1;
    const int columns = std::min(info->GetColumnCount(), GetNumberCols() - 1);
    for (int j = 0; j < columns; ++j)
        SetCellValue(row, j + 1, DefaultCellText(info->m_columns[j].m_type));
    MakeCellVisible(row, 0);
}

void dbDataGrid::OnCellChange(wxGridEvent& event)
{
    event.Skip();
    const int row = event.GetRow();
    const int col = event.GetCol();
    m_clickedRow = row;
    const dbTableInfo* info = ShownTableInfo();
    if (!info || row <= 0 || row >= GetNumberRows() || col <= 0 || col >= GetNumberCols())
        return;
    if (m_table->IsAddedRow(row))
        InsertRow(row, *info);
    else
        UpdateCell(row, col, *info);
}

void dbDataGrid::UpdateCell(int row, int col, const dbTableInfo& info)
{
    // Only the edited column is written: the other cells show cleaned text, and
    // writing them back would change what is stored.
    if (col - 1 >= info.GetColumnCount())
        return;
    const dbColumnInfo& column = info.m_columns[col - 1];
    const wxString key = GetCellValue(row, 0);
    if (!IsRowid(key)) {
        ShowMessage(NotARowidMessage(key));
    } else {
        dbResult result(g_connection);
        const bool updated = result.Query(
            UpdateStatement(m_shownTable, column.m_name, ValueText(GetCellValue(row, col), column.m_type), key));
        ShowMessage(updated ? wxString("Row has been updated.") : "Error: " + result.GetError());
    }
    ReloadLater();
}

void dbDataGrid::InsertRow(int row, const dbTableInfo& info)
{
    std::vector<wxString> names;
    std::vector<wxString> values;
    const int columns = std::min(info.GetColumnCount(), GetNumberCols() - 1);
    for (int j = 0; j < columns; ++j) {
        names.push_back(info.m_columns[j].m_name);
        values.push_back(ValueText(GetCellValue(row, j + 1), info.m_columns[j].m_type));
    }
    const wxString sql = InsertStatement(m_shownTable, names, values);
    dbResult result(g_connection);
    if (!result.Query(sql)) {
        // The new row stays as typed; its next change tries again.
        ShowMessage("Error: " + result.GetError() + "     SQL: " + sql);
        return;
    }
    ShowMessage("Row has been updated.");
    ReloadLater();
}
