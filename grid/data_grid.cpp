#include "grid/data_grid.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "app/command_run.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/schema_names.h"
#include "db/text.h"
#include "grid/row_limit.h"
#include "grid/row_sql.h"
#include "grid/stored_literals.h"
#include "grid/table_query.h"
#include "grid/undo_history.h"
#include "grid/value_dialog.h"

namespace {

// A key that is not a whole number is never written into a statement: it is no
// rowid (the "more..." row, a row not yet inserted).
wxString NotARowidMessage(const wxString& key)
{
    return key.empty() ? wxString("Error: the row has no rowid") : "Error: '" + key + "' is not a rowid";
}

void ShowMessage(const wxString& message)
{
    g_messagesText->SetValue(message);
}

wxString RowsText(size_t count)
{
    return count == 1 ? wxString("1 row") : wxString::Format("%zu rows", count);
}

bool ConfirmDelete(wxWindow* parent, const wxString& table, size_t count)
{
    wxMessageDialog ask(parent, "Delete " + RowsText(count) + " from '" + table + "'?", "Delete rows",
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return ask.ShowModal() == wxID_YES;
}

std::vector<wxString> ColumnNames(const dbTableInfo& info)
{
    std::vector<wxString> names;
    for (const dbColumnInfo& column : info.m_columns)
        names.push_back(column.m_name);
    return names;
}

// The stored literals of the columns of one row, as Undo compares them later; none
// when the row cannot be read.
std::optional<std::vector<wxString>> StoredRow(const wxString& table, const wxString& rowid,
                                               const std::vector<wxString>& columns, const wxString& key)
{
    std::map<wxString, std::vector<wxString>> stored;
    wxString error;
    if (!ReadStoredLiterals(g_connection, table, rowid, columns, {key}, stored, error) || !stored.count(key))
        return std::nullopt;
    return stored[key];
}

} // namespace

wxBEGIN_EVENT_TABLE(dbDataGrid, dbGrid)
    EVT_KEY_DOWN(dbDataGrid::OnKeyDown)
    EVT_MENU(ID_POPUP_DELETE, dbDataGrid::OnDeleteRow)
    EVT_MENU(ID_POPUP_ADD, dbDataGrid::OnAddRow)
    EVT_MENU(ID_POPUP_SET_NULL, dbDataGrid::OnSetNull)
    EVT_GRID_CELL_CHANGING(dbDataGrid::OnCellChanging)
    EVT_GRID_EDITOR_SHOWN(dbDataGrid::OnEditorShown)
    EVT_GRID_CELL_CHANGED(dbDataGrid::OnCellChange)
    EVT_GRID_CELL_LEFT_CLICK(dbDataGrid::OnCellLeftClick)
    EVT_GRID_CELL_RIGHT_CLICK(dbDataGrid::OnCellRightClick)
    EVT_GRID_CELL_LEFT_DCLICK(dbDataGrid::OnCellLeftDClick)
    EVT_MENU(ID_POPUP_SHOW_MORE, dbDataGrid::OnShowMore)
    EVT_MENU(ID_POPUP_COPY, dbDataGrid::OnCopy)
    EVT_MENU(ID_POPUP_COPY_INSERT, dbDataGrid::OnCopyInsert)
    EVT_MENU(ID_VALUE_VIEWER, dbDataGrid::OnValueViewer)
    EVT_SIZE(dbDataGrid::OnSize)
    EVT_CONTEXT_MENU(dbDataGrid::OnContextMenu)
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
    // The same table shown again keeps its sort order, filter and column widths.
    const bool sameRows = !name.empty() && name == m_shownTable && sql == g_gridSql;
    if (!sameRows)
        ResetView();
    m_shownTable = name;
    g_gridSql = sql;
    DescribeShownRows();
    wxString error;
    if (!LoadRows(ReadRowLimit(), sameRows, error)) {
        // The sort order or filter no longer fits the table: it is shown plain.
        ResetView();
        LoadRows(ReadRowLimit(), false, error);
    }
}

void dbDataGrid::DescribeShownRows()
{
    m_rowid.clear();
    m_readOnlyReason.clear();
    if (m_shownTable.empty()) {
        m_readOnlyReason = "the rows of a query cannot be changed here";
        return;
    }
    const wxString name = "'" + m_shownTable + "'";
    const dbTableInfo* info = g_connection->FindTable(m_shownTable);
    // A view whose table is gone cannot be described, but is still a view.
    const std::vector<dbSchemaName> names = info ? std::vector<dbSchemaName>() : ReadSchemaNames(g_connection);
    const bool lostView = std::any_of(names.begin(), names.end(), [this](const dbSchemaName& entry) {
        return entry.m_isView && entry.m_name == m_shownTable;
    });
    if (!info && !lostView) {
        // Gone behind the grid's back: the heading keeps what can still be known.
        m_rowid = "rowid";
        m_readOnlyReason = name + " is not in the database";
        return;
    }
    m_rowid = info ? info->m_rowid : wxString();
    if (!info || info->m_isView) {
        m_readOnlyReason = name + " is a view: its rows cannot be changed here";
    } else if (m_rowid.empty()) {
        const bool hidden = info->HasColumn("rowid") && info->HasColumn("_rowid_") && info->HasColumn("oid");
        m_readOnlyReason = "the rows of " + name + " are read-only: "
            + (hidden ? "its columns rowid, _rowid_ and oid hide the rowid" : "it has no rowid");
        ShowMessage(m_readOnlyReason.Left(1).Upper() + m_readOnlyReason.Mid(1) + ".");
    } else if (g_connection->IsReadOnly()) {
        m_readOnlyReason = g_connection->IsRescued() ? "the file is open for rescue, read-only" : "the file is read-only";
    }
}

bool dbDataGrid::LoadRows(int limit, bool sameRows, wxString& error)
{
    // Reading one row beyond the limit tells whether rows were left out, however
    // large the table.
    const dbDataView view = CurrentView();
    dbResult result(g_connection);
    if (!result.Query(PageSql(view, limit, 0, wxString()), limit)) {
        error = result.GetError();
        if (!view.IsPlain())
            return false;
        // A view whose table is gone, say: the engine says why it shows no rows.
        if (view.IsTable())
            ShowMessage("Error: " + error);
    }
    ShowResult(m_shownTable, result, limit, sameRows);
    return true;
}

void dbDataGrid::ShowQueryResult(wxString sql, const dbResult& result)
{
    FinishCellEdit();
    ResetView();
    g_gridSql = sql;
    m_shownTable.clear();
    DescribeShownRows();
    ShowResult("", result, ReadRowLimit(), false);
}

void dbDataGrid::ShowResult(const wxString& name, const dbResult& result, int limit, bool sameRows)
{
    // Sorting or filtering narrows no column: the headings stay where they were
    // unless wider values need more room.
    std::vector<int> widths;
    for (int col = 0; sameRows && col < GetNumberCols(); ++col)
        widths.push_back(GetColSize(col));
    ++m_loads;
    m_clickedRow = 0;
    m_shownTable = name;
    const bool table = !name.empty();
    const bool keyed = !m_rowid.empty();
    const int rows = std::min(result.GetRowCount(), limit);
    const bool more = result.HasMoreRows() || result.GetRowCount() > limit;
    const int columns = result.GetColumnCount();

    // Frozen rows and columns must not outlive the rows they belong to.
    FreezeTo(0, 0);
    Reload(0, NewStyle(keyed, !IsEditable()), [&](dbGridTable& cells) {
        if (rows > 0 || more) {
            cells.SetColumnCount(columns);
            // The engine names the rowid after an INTEGER PRIMARY KEY column; the
            // key column is headed by the name the rows are addressed by.
            for (int c = 0; c < columns; ++c) {
                if (keyed && c == 0)
                    cells.AppendText(m_rowid);
                else
                    cells.AppendBytes(result.GetColumnName(c));
            }
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    cells.AppendBytes(result.GetCell(r, c), result.GetCellLength(r, c), result.IsBlobCell(r, c));
            cells.SetMoreRow(more);
        } else if (!table && !m_condition.empty() && !result.GetStatementColumns().empty()) {
            // A filter that keeps no row of a query leaves its heading, to be changed or cleared.
            const std::vector<std::string>& names = result.GetStatementColumns().back();
            cells.SetColumnCount(static_cast<int>(names.size()));
            for (const std::string& name : names)
                cells.AppendBytes(name.c_str());
        } else if (table) {
            // No rows to take the names from: the heading comes from the table's
            // description, or is its rowid alone when the table is gone.
            const dbTableInfo* info = g_connection->FindTable(name);
            const int tableColumns = info ? info->GetColumnCount() : 0;
            cells.SetColumnCount(tableColumns + (keyed ? 1 : 0));
            if (keyed)
                cells.AppendText(m_rowid);
            for (int c = 0; c < tableColumns; ++c)
                cells.AppendText(info->m_columns[c].m_name);
        }
        cells.SetSortMark(m_sort.m_column, m_sort.m_descending);
    });
    FitColumnsAndMarks();
    if (widths.size() == static_cast<size_t>(GetNumberCols()))
        for (int col = 0; col < GetNumberCols(); ++col)
            if (widths[col] > GetColSize(col)) {
                SetColSize(col, widths[col]);
                SetColMinimalWidth(col, widths[col]);
            }
    FreezeBorder();
    m_total = more ? -1 : rows;
    ShowRowCount();
    if (more)
        StartCounting();
}

void dbDataGrid::FitColumnsAndMarks()
{
    FitColumns();
    if (GetNumberRows() == 0)
        return;
    wxClientDC dc(GetGridWindow());
    dc.SetFont(GetDefaultCellFont());
    const int mark = dc.GetTextExtent(L" \u25B2").x;
    for (int col = 0; col < GetNumberCols(); ++col) {
        const int width = std::max(GetColSize(col), dc.GetTextExtent(m_table->GetDisplayText(0, col)).x + mark + 10);
        SetColSize(col, width);
        SetColMinimalWidth(col, width);
    }
}

const dbTableInfo* dbDataGrid::ShownTableInfo() const
{
    return g_dbOpen && !m_shownTable.empty() ? g_connection->FindTable(m_shownTable) : nullptr;
}

bool dbDataGrid::IsValueCell(int row, int col) const
{
    return IsEditable() && row > 0 && row < GetNumberRows() && col > 0 && col < GetNumberCols()
        && !m_table->IsMoreRow(row);
}

void dbDataGrid::ReloadInPlace()
{
    // The cursor and the scrolled view stay where the user was working.
    const wxGridCellCoords cursor(GetGridCursorRow(), GetGridCursorCol());
    int x = 0;
    int y = 0;
    GetViewStart(&x, &y);
    // As many rows as were shown, however many "more..." brought.
    FinishCellEdit();
    const int shown = std::max(m_table->StoredRowCount() - 1, ReadRowLimit());
    wxString error;
    if (g_dbOpen && !LoadRows(shown, true, error)) {
        ResetView();
        LoadRows(shown, false, error);
    }
    if (cursor.GetRow() >= 0 && cursor.GetRow() < GetNumberRows() && cursor.GetCol() >= 0
        && cursor.GetCol() < GetNumberCols())
        SetGridCursor(cursor);
    Scroll(x, y);
}

void dbDataGrid::ReloadLater()
{
    const unsigned load = m_loads;
    CallAfter([this, load]() {
        if (load == m_loads)
            ReloadInPlace();
    });
}

void dbDataGrid::OnCellLeftClick(wxGridEvent& event)
{
    m_clickedRow = event.GetRow();
    // A click on the heading row selects nothing: it sorts by that column.
    if (event.GetRow() != 0)
        event.Skip();
    else if (!event.ControlDown() && !event.ShiftDown())
        CallAfter([this, col = event.GetCol()]() { SortBy(col); });
}

void dbDataGrid::OnCellLeftDClick(wxGridEvent& event)
{
    const int row = event.GetRow();
    const int col = event.GetCol();
    if (m_table->IsMoreRow(row))
        CallAfter([this]() { ShowMoreRows(); });
    else if (row > 0 && OpensInValueViewer(GetCellValue(row, col)))
        CallAfter([this, row, col]() { ShowValueViewer(row, col); });
    else
        event.Skip();
}

void dbDataGrid::OnShowMore(wxCommandEvent&)
{
    ShowMoreRows();
}

void dbDataGrid::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The heading can be frozen only once the grid is tall enough to show it.
    CallAfter([this]() { FreezeBorder(); });
}

void dbDataGrid::OnCellRightClick(wxGridEvent& event)
{
    m_clickedRow = event.GetRow();
    m_clickedCol = event.GetCol();
    // The keys after the menu's command go to the grid pointed at, as after a click.
    SetFocus();
    // The menu's Delete acts on the row clicked, unless it is among those selected.
    if (m_clickedRow > 0 && !IsInSelection(m_clickedRow, m_clickedCol)) {
        SetGridCursor(m_clickedRow, m_clickedCol);
        SelectRow(m_clickedRow);
    }
    ShowPopupMenu(event.GetPosition());
}

void dbDataGrid::OnContextMenu(wxContextMenuEvent& event)
{
    // A right click has opened the menu already (OnCellRightClick).
    if (event.GetPosition() != wxDefaultPosition || GetNumberRows() == 0)
        return;
    m_clickedRow = std::max(GetGridCursorRow(), 0);
    m_clickedCol = std::max(GetGridCursorCol(), 0);
    MakeCellVisible(m_clickedRow, m_clickedCol);
    const wxRect cell = CellToRect(m_clickedRow, m_clickedCol);
    const wxPoint inCells = CalcScrolledPosition(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2));
    ShowPopupMenu(ScreenToClient(GetGridWindow()->ClientToScreen(inCells)));
}

void dbDataGrid::ShowPopupMenu(const wxPoint& point)
{
    if (IsCommandRunning())
        return;
    const bool rows = m_table->StoredRowCount() > 1;
    wxMenu menu;
    menu.Append(ID_POPUP_DELETE, "Delete");
    menu.Enable(ID_POPUP_DELETE, IsEditable() && rows);
    menu.Append(ID_POPUP_ADD, "Add");
    menu.Enable(ID_POPUP_ADD, IsEditable() && GetNumberCols() > 0);
    menu.Append(ID_POPUP_SET_NULL, "Set to NULL\tShift+Del");
    menu.Enable(ID_POPUP_SET_NULL, IsValueCell(m_clickedRow, m_clickedCol));
    menu.AppendSeparator();
    menu.Append(ID_POPUP_COPY, "Copy\tCtrl+C");
    menu.Append(ID_VALUE_VIEWER, "Value...\tShift+F2");
    menu.Enable(ID_VALUE_VIEWER, m_clickedRow > 0 && !m_table->IsMoreRow(m_clickedRow));
    menu.Append(ID_POPUP_COPY_INSERT, "Copy as SQL INSERT");
    menu.Enable(ID_POPUP_COPY_INSERT, !m_rowid.empty() && rows);
    menu.Append(ID_POPUP_SHOW_MORE, "Show more");
    menu.Enable(ID_POPUP_SHOW_MORE, HasMoreRows());
    const int chosen = GetPopupMenuSelectionFromUser(menu, point);
    if (chosen == wxID_NONE)
        return;
    // The menu has closed: its command runs now, through the grid's event table.
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void dbDataGrid::OnKeyDown(wxKeyEvent& event)
{
    // A key that acted is not passed on: the grid would take it as the start of
    // an edit of whatever cell is current once the rows are shown again.
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    if ((key == WXK_BACK || key == WXK_DELETE) && modifiers == wxMOD_NONE && DeleteSelectedRows(&event))
        return;
    if (key == WXK_DELETE && modifiers == wxMOD_SHIFT && SetCellNull(GetGridCursorRow(), GetGridCursorCol(), &event))
        return;
    if ((key == 'C' || key == WXK_INSERT) && modifiers == wxMOD_CONTROL) {
        CopyToClipboard(SelectionText());
        return;
    }
    // Edit > Value's key: the grid would take it for F2 and open the cell's editor.
    if (key == WXK_F2 && modifiers == wxMOD_SHIFT) {
        ShowValueViewer(GetGridCursorRow(), GetGridCursorCol());
        return;
    }
    event.Skip();
}

void dbDataGrid::OnDeleteRow(wxCommandEvent& event)
{
    DeleteSelectedRows(&event);
}

void dbDataGrid::OnSetNull(wxCommandEvent& event)
{
    SetCellNull(m_clickedRow, m_clickedCol, &event);
}

std::vector<int> dbDataGrid::RowsToDelete() const
{
    return SelectedRowsBut([this](int row) { return m_table->IsAddedRow(row); });
}

std::vector<int> dbDataGrid::SelectedRowsBut(const std::function<bool(int)>& leftOut) const
{
    std::vector<int> rows;
    for (int row : GetSelectedRows())
        rows.push_back(row);
    if (rows.empty())
        rows.push_back(GetGridCursorRow());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](int row) { return row <= 0 || row >= GetNumberRows() || leftOut(row); }),
               rows.end());
    return rows;
}

bool dbDataGrid::DeleteSelectedRows(const wxEvent* cause)
{
    if (GetNumberRows() <= 1)
        return false;
    if (!IsEditable()) {
        ShowMessage("Error: " + m_readOnlyReason);
        return true;
    }
    if (!MayStartCommand(dbCommand::DeleteRows, cause))
        return true;
    const std::vector<int> rows = RowsToDelete();
    if (rows.empty())
        return false;
    std::vector<wxString> keys;
    for (int row : rows) {
        const wxString key = GetCellValue(row, 0);
        if (!IsRowid(key)) {
            ShowMessage(NotARowidMessage(key) + " , ");
            return true;
        }
        keys.push_back(key);
    }
    const dbTableInfo* info = ShownTableInfo();
    if (!info || !ConfirmDelete(this, m_shownTable, keys.size()))
        return true;

    dbCommandRun run(dbCommand::DeleteRows);
    // What is deleted is read first, so that Undo can store it again.
    const std::vector<wxString> columns = ColumnNames(*info);
    std::map<wxString, std::vector<wxString>> stored;
    wxString error;
    dbResult result(g_connection);
    if (!ReadStoredLiterals(g_connection, m_shownTable, m_rowid, columns, keys, stored, error)) {
        ShowMessage("Error: " + error + " , ");
    } else if (!result.Query(DeleteStatement(m_shownTable, m_rowid, keys))) {
        ShowMessage("Error: " + result.GetError() + " , ");
    } else {
        dbUndoStep step{m_shownTable, keys.size() == 1 ? "deleted row" : "deleted rows", m_rowid, {}, {}};
        std::vector<wxString> names = columns;
        names.insert(names.begin(), m_rowid);
        for (const wxString& key : keys) {
            auto row = stored.find(key);
            if (row == stored.end())
                continue;  // gone before the delete
            std::vector<wxString> values = row->second;
            values.insert(values.begin(), key);
            step.m_statements.push_back(InsertStatement(m_shownTable, names, values));
            // Undo stores it again only while no other row has taken its rowid.
            step.m_after.push_back({key, {}, std::nullopt});
        }
        if (!step.m_statements.empty())
            g_undoHistory.Record(step);
        ShowMessage(keys.size() == 1 ? wxString("Row has been deleted.") : RowsText(keys.size()) + " have been deleted.");
    }
    ReloadLater();
    return true;
}

void dbDataGrid::OnAddRow(wxCommandEvent&)
{
    const dbTableInfo* info = ShownTableInfo();
    if (!IsEditable()) {
        if (GetNumberCols() > 0)
            ShowMessage("Error: " + m_readOnlyReason);
        return;
    }
    if (!info || GetNumberCols() == 0)
        return;
    AppendRows(1);
    const int row = GetNumberRows() - 1;
    const int columns = std::min(info->GetColumnCount(), GetNumberCols() - 1);
    for (int j = 0; j < columns; ++j)
        m_table->SetStartValue(row, j + 1, NewRowText(info->m_columns[j], !g_connection->IsVersion2()), false);
    // What the user types next goes into the new row, past an INTEGER PRIMARY KEY
    // that the engine numbers.
    const int first = RowidAliasColumn() == 1 && GetNumberCols() > 2 ? 2 : 1;
    SetGridCursor(row, first);
    MakeCellVisible(row, first);
    SetFocus();
    ForceRefresh();
}

bool dbDataGrid::SetCellNull(int row, int col, const wxEvent* cause)
{
    const dbTableInfo* info = ShownTableInfo();
    if (!IsEditable() && GetNumberRows() > 1) {
        ShowMessage("Error: " + m_readOnlyReason);
        return true;
    }
    if (!info || !IsValueCell(row, col) || col - 1 >= info->GetColumnCount())
        return false;
    if (!MayStartCommand(dbCommand::SetNull, cause))
        return true;
    if (m_table->IsAddedRow(row)) {
        m_table->SetNullValue(row, col);
        ForceRefresh();
        InsertRow(row, *info);
    } else {
        UpdateCell(row, col, *info, "NULL", dbCommand::SetNull);
    }
    return true;
}

void dbDataGrid::OnCellChanging(wxGridEvent& event)
{
    // An edit that ends while another command runs would run inside it.
    if (IsCommandRunning())
        event.Veto();
    else
        event.Skip();
}

void dbDataGrid::OnEditorShown(wxGridEvent& event)
{
    // What its editor gave back would end at the zero byte.
    if (GetCellValue(event.GetRow(), event.GetCol()).find(wxUniChar(0)) != wxString::npos) {
        event.Veto();
        ShowMessage("The value holds a zero byte, which its cell cannot edit: Edit > Value (Shift+F2) edits it whole.");
        return;
    }
    event.Skip();
}

void dbDataGrid::OnCellChange(wxGridEvent& event)
{
    event.Skip();
    const int row = event.GetRow();
    const int col = event.GetCol();
    m_clickedRow = row;
    const dbTableInfo* info = ShownTableInfo();
    if (!info || !IsValueCell(row, col) || col - 1 >= info->GetColumnCount())
        return;
    if (m_table->IsAddedRow(row)) {
        InsertRow(row, *info);
    } else {
        UpdateCell(row, col, *info, CellLiteral(row, col, info->m_columns[col - 1].m_type), dbCommand::CellEdit);
    }
}

wxString dbDataGrid::CellLiteral(int row, int col, const wxString& type) const
{
    if (m_table->IsNullCell(row, col))
        return "NULL";
    const wxString text = GetCellValue(row, col);
    return m_table->IsBlobCell(row, col) ? QuoteSqlBlob(dbBytes(text)) : ValueText(text, type);
}

void dbDataGrid::UpdateCell(int row, int col, const dbTableInfo& info, const wxString& value, dbCommand command)
{
    // Only the edited column is written, so every other value stays as stored.
    const dbColumnInfo& column = info.m_columns[col - 1];
    const wxString key = GetCellValue(row, 0);
    if (!IsRowid(key)) {
        ShowMessage(NotARowidMessage(key));
        ReloadLater();
        return;
    }
    dbCommandRun run(command, false);
    const std::optional<std::vector<wxString>> before = StoredRow(m_shownTable, m_rowid, {column.m_name}, key);
    dbResult result(g_connection);
    if (!result.Query(UpdateStatement(m_shownTable, m_rowid, column.m_name, value, key))) {
        ShowMessage("Error: " + result.GetError());
    } else if (!before || result.GetChanges() == 0) {
        // Another program deleted it since it was shown.
        ShowMessage("Error: row " + key + " is no longer in '" + m_shownTable + "'");
    } else {
        const std::optional<std::vector<wxString>> after = StoredRow(m_shownTable, m_rowid, {column.m_name}, key);
        const wxString what = command == dbCommand::SetNull ? "cell set to NULL" : "cell edit";
        g_undoHistory.Record({m_shownTable, what, m_rowid,
                              {UpdateStatement(m_shownTable, m_rowid, column.m_name, (*before)[0], key)},
                              {{key, {column.m_name}, after}}});
        ShowMessage("Row has been updated.");
    }
    ReloadLater();
}

void dbDataGrid::InsertRow(int row, const dbTableInfo& info)
{
    // Cells of the rowid and of columns with a DEFAULT that the user left alone or
    // emptied are the engine's to fill; the others are written as they show.
    std::vector<wxString> names;
    std::vector<wxString> values;
    const int columns = std::min(info.GetColumnCount(), GetNumberCols() - 1);
    for (int j = 0; j < columns; ++j) {
        const dbColumnInfo& column = info.m_columns[j];
        const wxString text = GetCellValue(row, j + 1);
        const bool null = m_table->IsNullCell(row, j + 1);
        if (!WrittenByInsert(column, m_table->IsChangedCell(row, j + 1)) || LeftToEngine(column, text, null))
            continue;
        names.push_back(column.m_name);
        values.push_back(CellLiteral(row, j + 1, column.m_type));
    }
    if (names.empty()) {
        names.push_back(m_rowid);
        values.push_back("NULL");
    }
    const wxString sql = InsertStatement(m_shownTable, names, values);
    dbCommandRun run(dbCommand::CellEdit, false);
    dbResult result(g_connection);
    if (!result.Query(sql + ";SELECT last_insert_rowid()")) {
        // The new row stays as typed; its next change tries again.
        ShowMessage("Error: " + result.GetError() + "     SQL: " + sql);
        return;
    }
    if (result.GetRowCount() == 1 && result.GetCell(0, 0)) {
        const wxString key = dbText(result.GetCell(0, 0));
        const std::vector<wxString> columnNames = ColumnNames(info);
        g_undoHistory.Record({m_shownTable, "added row", m_rowid, {DeleteStatement(m_shownTable, m_rowid, {key})},
                              {{key, columnNames, StoredRow(m_shownTable, m_rowid, columnNames, key)}}});
    }
    ShowMessage("Row has been updated.");
    ReloadLater();
}

void dbDataGrid::UndoLastChange(const wxEvent* cause)
{
    if (!MayStartCommand(dbCommand::Undo, cause))
        return;
    if (g_undoHistory.IsEmpty()) {
        ShowMessage("Nothing to undo.");
        return;
    }
    const dbUndoStep step = g_undoHistory.Last();
    {
        dbCommandRun run(dbCommand::Undo);
        wxString message;
        // A step that failed may be tried again; one whose rows changed cannot be.
        if (UndoStep(g_connection, step, message) != dbUndoOutcome::Failed)
            g_undoHistory.DropLast();
        ShowMessage(message);
    }
    if (step.m_table == m_shownTable)
        ReloadInPlace();
}
