// The grid class behind the Data, Fields, Indexes and Triggers pages.
#pragma once

#include <wx/grid.h>

class dbGrid : public wxGrid {
public:
    dbGrid(wxWindow* parent, wxWindowID id);
    ~dbGrid() override;

    // The colours of the border cells (heading row, rowid column); they take
    // effect at the grid's next load.
    void SetBorderColour(wxColour colour) { m_borderColour = colour; }
    wxColour GetBorderColour() const { return m_borderColour; }
    void SetBorderTextColour(wxColour colour) { m_borderTextColour = colour; }
    wxColour GetBorderTextColour() const { return m_borderTextColour; }

protected:
    wxColour m_borderColour;
    wxColour m_borderTextColour;
};
