// The data grid: the rows of the selected table or of a query.
#pragma once

#include "grid/grid.h"

class dbResult;

class dbDataGrid : public dbGrid {
public:
    dbDataGrid(wxWindow* parent, wxWindowID id);

    void LoadTable(wxString name);
    void LoadQuery(wxString name, wxString sql);

    // Shows the rows of a query typed by the user that has already run (with
    // dbResult::Query(sql, ReadRowLimit())), exactly as LoadQuery("", sql) would
    // show them, without running it again.
    void ShowQueryResult(wxString sql, const dbResult& result);

private:
    int m_clickedRow = 0;
};

// The row limit typed into the Max Rows box.
int ReadRowLimit();
