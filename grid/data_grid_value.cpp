// The value viewer on the data grid's cells: Edit > Value, the pop-up menu's Value,
// and a double click on a value the cell cannot show whole.
#include <wx/menu.h>

#include "app/command_run.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "grid/value_dialog.h"

bool dbDataGrid::ShowValueViewer(int row, int col)
{
    if (!g_dbOpen || row <= 0 || row >= GetNumberRows() || col < 0 || col >= GetNumberCols()
        || m_table->IsMoreRow(row))
        return false;
    FinishCellEdit();
    const dbEncoding& encoding = g_connection->GetEncoding();
    // The cell holds the value as the program shows text; the viewer wants the bytes
    // the file holds. A value typed into a new row that the encoding cannot hold is
    // shown in UTF-8.
    const std::string shown = dbBytes(GetCellValue(row, col));
    std::string stored;
    std::string ignored;
    if (!encoding.FromUtf8(shown, stored, ignored))
        stored = shown;
    const dbTableInfo* info = ShownTableInfo();
    const bool editable = info && IsValueCell(row, col) && col - 1 < info->GetColumnCount() && !IsCommandRunning();
    const wxString heading = GetCellValue(0, col);
    const wxString title = m_shownTable.empty() ? "Value of " + heading
        : "Value of " + heading + " in " + m_shownTable
            + (m_table->IsAddedRow(row) ? wxString(", new row") : ", rowid " + GetCellValue(row, 0));
    std::optional<std::string> value;
    if (!m_table->IsNullCell(row, col))
        value = stored;
    dbValueDialog dialog(this, title, value, encoding, !editable);
    if (dialog.ShowModal() != wxID_OK || !dialog.IsChanged() || !editable)
        return true;
    std::string utf8;
    encoding.ToUtf8(dialog.GetBytes(), utf8);
    const wxString text = dbText(utf8);
    // The table's description may have gone while the dialog showed.
    info = ShownTableInfo();
    if (!info)
        return true;
    if (m_table->IsAddedRow(row)) {
        m_table->SetValue(row, col, text);
        ForceRefresh();
        InsertRow(row, *info);
    } else {
        UpdateCell(row, col, *info, QuoteSqlText(text));
    }
    return true;
}

void dbDataGrid::OnValueViewer(wxCommandEvent&)
{
    ShowValueViewer(m_clickedRow, m_clickedCol);
}
