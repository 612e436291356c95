// The data grid: the rows of the selected table or of a query, and the edits
// made in it: changed cells, added rows, deleted rows.
#pragma once

#include "grid/grid.h"

class dbResult;
struct dbTableInfo;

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

    // Deletes the table row of the grid row last clicked; false when that grid row
    // holds no table row (the heading, a new row, nothing clicked since the last load).
    bool DeleteRow();

    void OnKeyDown(wxKeyEvent& event);
    void OnDeleteRow(wxCommandEvent& event);
    void OnAddRow(wxCommandEvent& event);
    void OnCellChange(wxGridEvent& event);
    void OnCellLeftClick(wxGridEvent& event);
    void OnCellRightClick(wxGridEvent& event);

private:
    void ShowResult(const wxString& name, const dbResult& result);
    // The description of the table shown; none while a query is shown or when
    // the table is gone.
    const dbTableInfo* ShownTableInfo() const;
    void InsertRow(int row, const dbTableInfo& info);
    void UpdateCell(int row, int col, const dbTableInfo& info);
    // Shows the same rows again once the event being handled is over, unless
    // something else has been loaded by then.
    void ReloadLater();

    int m_clickedRow = 0;
    // The table the rows shown belong to; "" while a query typed by the user is
    // shown. Edits go to this table, so they always meet the rows they came from.
    wxString m_shownTable;
    unsigned m_loads = 0;

    wxDECLARE_EVENT_TABLE();
};

// The row limit typed into the Max Rows box (100 when it holds no number, 0 for
// a negative one).
int ReadRowLimit();
