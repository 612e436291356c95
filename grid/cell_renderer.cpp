/*
 * Paints and measures grid cells from the display text dbGridTable supplies; both methods treat
 * NULL alike, so the measured width fits what is drawn.
 */
#include "grid/cell_renderer.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include "grid/grid_table.h"

namespace {

// What stands for SQL NULL in a cell.
const char kNullMark[] = "NULL";

const wxColour kNullColour(128, 128, 128);

// The table of every grid of the program.
const dbGridTable& Cells(const wxGrid& grid)
{
    // The cast is unchecked: a grid that uses this renderer must hold a dbGridTable.
    return *static_cast<const dbGridTable*>(grid.GetTable());
}

} // namespace

void dbCellRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
                          bool isSelected)
{
    // The base class fills the background, so it goes first; later it would cover the text.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    wxString text;
    if (Cells(grid).IsNullCell(row, col)) {
        wxFont font = dc.GetFont();
        font.MakeItalic();
        dc.SetFont(font);
        // A selected NULL keeps the selection's text colour, which is chosen to stand out against
        // its background.
        if (!isSelected)
            dc.SetTextForeground(kNullColour);
        text = kNullMark;
    } else {
        text = Cells(grid).GetDisplayText(row, col);
    }
    wxRect inner = rect;
    inner.Inflate(-1);
    grid.DrawTextRectangle(dc, text, inner, attr);
}

wxSize dbCellRenderer::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    wxFont font = attr.GetFont();
    const bool null = Cells(grid).IsNullCell(row, col);
    if (null)
        font.MakeItalic();
    dc.SetFont(font);
    return dc.GetTextExtent(null ? wxString(kNullMark) : Cells(grid).GetDisplayText(row, col));
}
