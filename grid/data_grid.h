// The data grid: the rows of the selected table or of a query.
#pragma once

#include "grid/grid.h"

class dbDataGrid : public dbGrid {
public:
    dbDataGrid(wxWindow* parent, wxWindowID id);

    void LoadTable(wxString name);
    void LoadQuery(wxString name, wxString sql);

private:
    int m_clickedRow = 0;
};
