// The data grid: the rows of the selected table or of a query.
#pragma once

#include "grid/grid.h"

class dbResult;

class dbDataGrid : public dbGrid {
public:
    dbDataGrid(wxWindow* parent, wxWindowID id);

    // Shows the rows of the table or view name ("" shows nothing).
    void LoadTable(wxString name);
    // Runs sql, which reads the table name ("" for a query typed by the user),
    // and shows its rows, at most the row limit of them.
    void LoadQuery(wxString name, wxString sql);

    // Shows the rows of a query typed by the user that has already run (with
    // dbResult::Query(sql, ReadRowLimit())), exactly as LoadQuery("", sql) would
    // show them, without running it again.
    void ShowQueryResult(wxString sql, const dbResult& result);

private:
    void ShowResult(const wxString& name, const dbResult& result);

    int m_clickedRow = 0;
    // The table the rows shown belong to; "" while a query typed by the user is shown.
    wxString m_shownTable;
};

// The row limit typed into the Max Rows box (100 when it holds no number, 0 for
// a negative one).
int ReadRowLimit();
