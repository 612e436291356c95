// The data grid's sort order, filter, further rows and row count.
#include <algorithm>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/globals.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/data_filter.h"
#include "grid/data_grid.h"
#include "grid/filter_line.h"
#include "grid/row_count_text.h"

namespace {

void ShowError(const wxString& error)
{
    g_messagesText->SetValue("Error: " + error);
}

} // namespace

// The state that page and count statements are built from. SortBy and SetFilter therefore change
// their members before they call LoadRows.
dbDataView dbDataGrid::CurrentView() const
{
    dbDataView view;
    view.m_table = m_shownTable;
    view.m_sql = g_gridSql;
    view.m_sort = m_sort;
    view.m_condition = m_condition;
    view.m_rowid = m_rowid;
    view.m_rowidAlias = RowidAliasColumn();
    return view;
}

void dbDataGrid::ResetView()
{
    m_sort = dbSortOrder();
    m_filter.clear();
    m_condition.clear();
    // A count still running belongs to the view being forgotten.
    m_counter.Stop();
    if (g_filterLine)
        g_filterLine->Reset();
}

std::vector<wxString> dbDataGrid::HeadingNames() const
{
    std::vector<wxString> names;
    for (int col = 0; col < GetNumberCols(); ++col)
        names.push_back(m_table->GetValue(0, col));
    return names;
}

int dbDataGrid::RowidAliasColumn() const
{
    const dbTableInfo* info = ShownTableInfo();
    if (!info)
        return -1;
    for (int j = 0; j < info->GetColumnCount(); ++j)
        if (info->m_columns[j].m_isRowidAlias)
            return j + 1;
    return -1;
}

void dbDataGrid::SortBy(int col)
{
    // The stored rows include the heading, so 0 means that nothing is loaded.
    if (!g_dbOpen || col < 0 || col >= GetNumberCols() || m_table->StoredRowCount() == 0)
        return;
    const dbSortOrder before = m_sort;
    m_sort = NextSortOrder(m_sort, col);
    wxString error;
    if (!LoadRows(ReadRowLimit(), true, error)) {
        // A failed load leaves the old rows on show; the old order must return with them, or the
        // next page would be fetched in another order.
        m_sort = before;
        ShowError(error);
    }
}

void dbDataGrid::SetFilter(const wxString& text)
{
    // A filter applied can always be taken back, whatever it left.
    if (!g_dbOpen || (GetNumberCols() == 0 && m_condition.empty()))
        return;
    const wxString condition = FilterCondition(text, HeadingNames(), m_rowid);
    // Conditions are compared, not texts: a new text that yields the same condition loads nothing.
    if (condition == m_condition)
        return;
    const wxString before = m_condition;
    m_condition = condition;
    m_filter = text;
    wxString error;
    if (!LoadRows(ReadRowLimit(), true, error)) {
        // The rows still shown were chosen by the old condition, which further pages and the count
        // line go on using.
        m_condition = before;
        ShowError(error);
    }
}

bool dbDataGrid::ShowMoreRows()
{
    if (!g_dbOpen || !HasMoreRows())
        return false;
    FinishCellEdit();
    // Counts the heading, so stored - 1 is both the number of rows shown and the grid row of the
    // last one: 101 stored means 100 shown, the last in row 100.
    const int stored = m_table->StoredRowCount();
    // A row limit of 0 would add nothing, so at least one row is asked for.
    const int limit = std::max(ReadRowLimit(), 1);
    // Lets PageSql go on after this rowid when the rows are in rowid order; otherwise it skips the
    // rows shown with an OFFSET.
    const wxString lastKey = m_rowid.empty() ? wxString() : m_table->GetValue(stored - 1, 0);
    dbResult result(g_connection);
    if (!result.Query(PageSql(CurrentView(), limit, stored - 1, lastKey), limit)) {
        ShowError(result.GetError());
        // True even on failure, since false tells the caller that there were no further rows.
        return true;
    }
    const int rows = std::min(result.GetRowCount(), limit);
    // PageSql asks for one row beyond the limit, 101 for a limit of 100; that extra row is not
    // shown but proves that more follow.
    const bool more = result.HasMoreRows() || result.GetRowCount() > limit;
    const int columns = GetNumberCols();
    // The rows shown stay; the new ones come after them, in place of "more...".
    Reload(stored, m_table->GetStyle(), [&](dbGridTable& cells) {
        // Cells are appended one after another, so a differing column count would shift values
        // into wrong columns.
        if (result.GetColumnCount() != columns)
            return;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                cells.AppendBytes(result.GetCell(r, c), result.GetCellLength(r, c), result.IsBlobCell(r, c));
        cells.SetMoreRow(more);
    });
    // The last page makes the total known without counting; a count not yet begun then finds
    // m_total set and does not start.
    if (!more)
        m_total = m_table->StoredRowCount() - 1;
    ShowRowCount();
    return true;
}

wxString dbDataGrid::RowCountLine() const
{
    if (GetNumberCols() == 0)
        return wxString();
    return RowCountText(m_table->StoredRowCount() - 1, m_total, !m_condition.empty());
}

void dbDataGrid::ShowRowCount()
{
    if (g_rowCountText)
        g_rowCountText->SetLabel(RowCountLine());
}

void dbDataGrid::StartCounting()
{
    m_counter.Stop();
    // Remembers which load the count is for. Both the deferred start and the arriving result
    // compare it with m_loads, so a count for earlier rows is never shown for later ones.
    const unsigned load = m_loads;
    // After the rows are shown and the window has done what it was doing.
    CallAfter([this, load]() {
        if (load != m_loads || m_total != -1 || !g_dbOpen)
            return;
        m_counter.Start(g_connection, CountSql(CurrentView()), this, [this, load](long long total) {
            if (load != m_loads)
                return;
            if (total == -1) {
                StartCounting();  // gave way to other work: again, now the window is idle
                return;
            }
            m_total = total;
            ShowRowCount();
        });
    });
}

void dbDataGrid::StopCounting()
{
    m_counter.Stop();
}

void dbDataGrid::ResumeCounting()
{
    // StopCounting leaves m_total alone, so -1 still marks a count that is owed; a total already
    // known is not counted again.
    if (m_total == -1)
        StartCounting();
}

void dbDataGrid::FreezeBorder()
{
    const bool rows = GetNumberRows() > 1;
    const int frozenRows = rows ? 1 : 0;
    // The rowid column is frozen only if another column is left to scroll beside it.
    const int frozenCols = rows && !m_rowid.empty() && GetNumberCols() > 1 ? 1 : 0;
    if (GetNumberFrozenRows() == frozenRows && GetNumberFrozenCols() == frozenCols)
        return;
    // This fails while the grid is too small to show them; its next size tries again.
    FreezeTo(0, 0);
    FreezeTo(frozenRows, frozenCols);
    WatchPointer();
}
