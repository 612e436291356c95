// How the grids draw a cell: its value on one line with every character visible,
// cut with an ellipsis where the column ends; NULL as a grey "NULL" in italics.
#pragma once

#include <wx/grid.h>

class dbCellRenderer : public wxGridCellRenderer {
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new dbCellRenderer; }
};
