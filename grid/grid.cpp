#include "grid/grid.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/tooltip.h>

#include "grid/cell_editors.h"
#include "grid/cell_renderer.h"
#include "grid/display_text.h"

namespace {

// Rows below the heading that column sizing measures, and the rows holding the
// longest values of a column measured besides them.
const int kMeasuredRows = 1000;
const size_t kMeasuredLongest = 3;

// A fitted column is at most about this many characters wide; longer values are
// cut with an ellipsis and show whole in their tooltip.
const int kWidestColumnCharacters = 40;

// The windows a grid is made of: its cells, its two label areas and their corner.
const int kGridWindows = 4;

// Tooltips show at most this many characters of a value, in lines of at most 80.
const size_t kTooltipCharacters = 2000;
const size_t kTooltipLineCharacters = 80;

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
    SetDefaultRenderer(new dbCellRenderer);
    SetDefaultCellFitMode(wxGridFitMode::Ellipsize());
    Bind(wxEVT_KEY_DOWN, &dbGrid::OnGridKey, this);
    WatchPointer();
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
    m_tooltipCell = wxGridCellCoords();
    for (wxWindow* window : {GetGridWindow(), GetFrozenRowGridWindow(), GetFrozenColGridWindow(),
                             GetFrozenCornerGridWindow()})
        if (window)
            window->UnsetToolTip();
}

void dbGrid::FitColumns()
{
    wxClientDC dc(GetGridWindow());
    const int rows = GetNumberRows();
    const int measured = std::min(rows, kMeasuredRows + 1);
    const int widestColumn = GetCharWidth() * kWidestColumnCharacters;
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
        if (rows > measured) {
            measure(rows - 1);
            for (int row : m_table->LongestRows(col, kMeasuredLongest))
                if (row >= measured)
                    measure(row);
        }
        // The margin and the width of an empty column are the toolkit's own.
        const int width = widest > 0 ? std::min(widest + 10, widestColumn) : GetDefaultColSize();
        SetColSize(col, width);
        SetColMinimalWidth(col, width);
    }
    EndBatch();
}

void dbGrid::OnIgnoredClick(wxGridEvent&) {}

wxString dbGrid::TooltipText(int row, int col) const
{
    if (row < 0 || col < 0 || m_table->IsNullCell(row, col))
        return wxString();
    const wxString value = m_table->GetValue(row, col);
    const wxString shown = m_table->GetDisplayText(row, col);
    wxClientDC dc(GetGridWindow());
    dc.SetFont(GetCellFont(row, col));
    const bool cut = dc.GetTextExtent(shown).x + 4 > GetColSize(col);
    return cut || shown != value ? WrappedLines(DisplayFullText(value, kTooltipCharacters), kTooltipLineCharacters)
                                 : wxString();
}

void dbGrid::WatchPointer()
{
    for (wxWindow* window : {GetGridWindow(), GetFrozenRowGridWindow(), GetFrozenColGridWindow(),
                             GetFrozenCornerGridWindow()}) {
        if (!window)
            continue;
        window->Unbind(wxEVT_MOTION, &dbGrid::OnGridMotion, this);
        window->Bind(wxEVT_MOTION, &dbGrid::OnGridMotion, this);
    }
}

void dbGrid::OnGridMotion(wxMouseEvent& event)
{
    event.Skip();
    // The cell under the pointer in whichever part of the grid it moves: the frozen
    // heading and rowid column stand in windows of their own, each with its offset.
    wxWindow* window = static_cast<wxWindow*>(event.GetEventObject());
    wxGridWindow* part = DevicePosToGridWindow(ScreenToClient(window->ClientToScreen(event.GetPosition())));
    if (!part)
        return;
    const wxPoint at = CalcGridWindowUnscrolledPosition(event.GetPosition() + GetGridWindowOffset(part), part);
    const wxGridCellCoords cell = XYToCell(at, part);
    if (cell == m_tooltipCell)
        return;
    m_tooltipCell = cell;
    const wxString text = TooltipText(cell.GetRow(), cell.GetCol());
    if (text.empty())
        window->UnsetToolTip();
    else
        window->SetToolTip(text);
}

template <class Editor>
Editor* dbGrid::OpenEditor() const
{
    if (!IsCellEditControlShown())
        return nullptr;
    wxGridCellEditor* editor = GetCellEditor(GetGridCursorRow(), GetGridCursorCol());
    Editor* open = dynamic_cast<Editor*>(editor);
    editor->DecRef();  // the cell's attribute keeps it
    return open;
}

void dbGrid::OnGridKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool onlyShift = (event.GetModifiers() & ~wxMOD_SHIFT) == 0;
    if (key == WXK_TAB && onlyShift) {
        // Tab leaves the grid for the next control, as it does everywhere else. The
        // grid's own windows may come next in the window system's order: the
        // focus moves on until it is out of them.
        FinishCellEdit();
        const int direction = event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward;
        for (int step = 0; step < kGridWindows && IsDescendant(FindFocus()); ++step)
            if (!Navigate(direction))
                break;
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && IsCellEditControlShown()) {
        if (event.GetModifiers() == wxMOD_CONTROL) {
            FinishCellEdit();
            return;
        }
        if (dbMultiLineEditor* editor = OpenEditor<dbMultiLineEditor>(); editor && event.GetModifiers() == wxMOD_NONE) {
            editor->InsertLineBreak();
            return;
        }
        if (dbNullCellEditor* editor = OpenEditor<dbNullCellEditor>())
            editor->TakeAsTyped();
    }
    event.Skip();
}
