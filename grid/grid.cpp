#include "grid/grid.h"

#include <algorithm>
#include <wx/dcclient.h>

namespace {

// Rows below the heading that column sizing measures.
const int kMeasuredRows = 1000;

void NotifyRemoved(wxGrid* grid, dbGridTable* table, int id, int first, int count)
{
    if (count <= 0)
        return;
    wxGridTableMessage message(table, id, first, count);
    grid->ProcessTableMessage(message);
}

void NotifyAppended(wxGrid* grid, dbGridTable* table, int id, int count)
{
    if (count <= 0)
        return;
    wxGridTableMessage message(table, id, count);
    grid->ProcessTableMessage(message);
}

} // namespace

dbGrid::dbGrid(wxWindow* parent, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS), m_table(new dbGridTable)
{
    SetTable(m_table, true, wxGridSelectCells);
    SetColLabelSize(0);
    SetRowLabelSize(0);
    SetGridLineColour(wxColour(200, 200, 200));
    SetSelectionMode(wxGridSelectRows);
    // Without this the grid would ask the window's layout for room for all its
    // rows, and a large load would push the SQL workspace out of the window.
    SetMinSize(wxSize(1, 1));
}

dbGrid::~dbGrid() = default;

dbGridTable::Style dbGrid::NewStyle(bool keyColumn, bool readOnlyRows) const
{
    dbGridTable::Style style;
    style.m_border = m_borderColour;
    style.m_borderText = m_borderTextColour;
    style.m_keyColumn = keyColumn;
    style.m_readOnlyRows = readOnlyRows;
    return style;
}

void dbGrid::KeepHeadingOnly()
{
    if (GetNumberRows() > 1)
        Reload(1, m_table->GetStyle(), [](dbGridTable&) {});
}

void dbGrid::FinishCellEdit()
{
    if (IsCellEditControlEnabled())
        DisableCellEditControl();
}

void dbGrid::Reload(int keepRows, const dbGridTable::Style& style, const std::function<void(dbGridTable&)>& fill)
{
    FinishCellEdit();

    const int oldRows = m_table->GetNumberRows();
    const int oldColumns = m_table->GetNumberCols();
    m_table->KeepRows(keepRows);
    const int keptRows = m_table->GetNumberRows();
    const int keptColumns = m_table->GetNumberCols();

    m_table->SetStyle(style);
    fill(*m_table);

    // The grid learns of the change as removals of the old rows and columns
    // followed by additions of the new ones.
    BeginBatch();
    NotifyRemoved(this, m_table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, keptRows, oldRows - keptRows);
    NotifyRemoved(this, m_table, wxGRIDTABLE_NOTIFY_COLS_DELETED, keptColumns, oldColumns - keptColumns);
    NotifyAppended(this, m_table, wxGRIDTABLE_NOTIFY_COLS_APPENDED, m_table->GetNumberCols() - keptColumns);
    NotifyAppended(this, m_table, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, m_table->GetNumberRows() - keptRows);
    ClearAttrCache();
    EndBatch();
    ForceRefresh();
}

void dbGrid::FitColumns()
{
    wxClientDC dc(GetGridWindow());
    const int rows = GetNumberRows();
    const int measured = std::min(rows, kMeasuredRows + 1);
    BeginBatch();
    for (int col = 0; col < GetNumberCols(); ++col) {
        int widest = 0;
        auto measure = [&](int row) {
            wxGridCellAttrPtr attr = GetCellAttrPtr(row, col);
            wxGridCellRendererPtr renderer = attr->GetRendererPtr(this, row, col);
            widest = std::max(widest, renderer->GetBestWidth(*this, *attr, dc, row, col, GetRowHeight(row)));
        };
        for (int row = 0; row < measured; ++row)
            measure(row);
        if (rows > measured)
            measure(rows - 1);
        // The margin and the width of an empty column are the toolkit's own.
        const int width = widest > 0 ? widest + 10 : GetDefaultColSize();
        SetColSize(col, width);
        SetColMinimalWidth(col, width);
    }
    EndBatch();
}

void dbGrid::OnIgnoredClick(wxGridEvent&) {}
