#include "grid/data_grid.h"

dbDataGrid::dbDataGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id)
{
    CreateGrid(0, 0, wxGridSelectCells);
    SetColLabelSize(0);
    SetRowLabelSize(0);
    SetGridLineColour(wxColour(200, 200, 200));
    SetSelectionMode(wxGridSelectRows);
}

void dbDataGrid::LoadTable(wxString) {}
void dbDataGrid::LoadQuery(wxString, wxString) {}
void dbDataGrid::ShowQueryResult(wxString, const dbResult&) {}

int ReadRowLimit()
{
    return 100;
}
