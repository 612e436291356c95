#include "grid/data_grid.h"

#include <algorithm>
#include <wx/textctrl.h>

#include "app/globals.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/row_limit.h"
#include "grid/table_query.h"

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
    g_gridSql = sql;
    // Reading one row beyond the limit tells whether rows were left out, however
    // large the table.
    dbResult result(g_connection);
    result.Query(name.empty() ? sql : AddRowidColumn(sql), ReadRowLimit());
    ShowResult(name, result);
}

void dbDataGrid::ShowQueryResult(wxString sql, const dbResult& result)
{
    g_gridSql = sql;
    ShowResult("", result);
}

void dbDataGrid::ShowResult(const wxString& name, const dbResult& result)
{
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
