// The value viewer on the data grid's cells: Edit > Value, the pop-up menu's Value,
// and a double click on a value the cell cannot show whole.
#include <wx/menu.h>

#include "app/command_run.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "grid/row_sql.h"
#include "grid/value_dialog.h"

bool dbDataGrid::ShowValueViewer(int row, int col)
{
    if (!g_dbOpen || row <= 0 || row >= GetNumberRows() || col < 0 || col >= GetNumberCols()
        || m_table->IsMoreRow(row))
        return false;
    FinishCellEdit();
    const dbEncoding& encoding = g_connection->GetEncoding();
    dbValueAccess access;
    access.m_blob = m_table->IsBlobCell(row, col);
    // The cell holds a text as the program shows it and a BLOB as its bytes; the viewer
    // wants the bytes the file holds. A value typed into a new row that the encoding
    // cannot hold is shown in UTF-8.
    const std::string shown = dbBytes(GetCellValue(row, col));
    std::string stored = shown;
    std::string ignored;
    if (!access.m_blob && !encoding.FromUtf8(shown, stored, ignored))
        stored = shown;
    const dbTableInfo* info = ShownTableInfo();
    const bool tableValue = info && IsValueCell(row, col) && col - 1 < info->GetColumnCount();
    if (!IsEditable())
        access.m_readOnly = m_readOnlyReason;
    else if (!tableValue)
        access.m_readOnly = "the " + m_rowid + " is not changed here";
    else if (IsCommandRunning())
        access.m_readOnly = "a command is running";
    else if (!access.m_blob && stored.find('\0') != std::string::npos)
        access.m_readOnly = "the text holds a zero byte, which it cannot be written back with";
    // A file's bytes loaded into a version-3 file's column for them are kept as a BLOB.
    access.m_loadsAsBlob = tableValue && !g_connection->IsVersion2() && IsBlobType(info->m_columns[col - 1].m_type);
    const wxString heading = GetCellValue(0, col);
    const wxString where = m_table->IsAddedRow(row) ? wxString(", new row")
        : m_rowid.empty()                          ? wxString()
                                                   : ", " + m_rowid + " " + GetCellValue(row, 0);
    const wxString title = "Value of " + heading + (m_shownTable.empty() ? wxString() : " in " + m_shownTable + where);
    std::optional<std::string> value;
    if (!m_table->IsNullCell(row, col))
        value = stored;
    dbValueDialog dialog(this, title, value, encoding, access);
    if (dialog.ShowModal() != wxID_OK || !dialog.IsChanged() || !access.m_readOnly.empty())
        return true;
    // The table's description may have gone while the dialog showed.
    info = ShownTableInfo();
    if (!info)
        return true;
    const std::string& bytes = dialog.GetBytes();
    std::string utf8;
    encoding.ToUtf8(bytes, utf8);
    if (m_table->IsAddedRow(row)) {
        if (dialog.IsBlob())
            m_table->SetBlobValue(row, col, bytes);
        else
            m_table->SetValue(row, col, dbText(utf8));
        ForceRefresh();
        InsertRow(row, *info);
    } else {
        UpdateCell(row, col, *info, dialog.IsBlob() ? QuoteSqlBlob(bytes) : QuoteSqlText(dbText(utf8)),
                   dbCommand::CellEdit);
    }
    return true;
}

void dbDataGrid::OnValueViewer(wxCommandEvent&)
{
    ShowValueViewer(m_clickedRow, m_clickedCol);
}
