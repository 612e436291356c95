// The data grid: the rows of the selected table or of a query, and the edits
// made in it: changed cells, added rows, deleted rows, cells set to NULL, and
// Undo of those changes.
#pragma once

#include <vector>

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

    // The table shown, "" while a query typed by the user is shown.
    const wxString& GetShownTable() const { return m_shownTable; }

    // The grid rows Delete acts on: the selected rows, or the row of the grid
    // cursor when none is selected; only rows read from the table.
    std::vector<int> RowsToDelete() const;

    // Deletes the table rows of RowsToDelete, once the user has confirmed how
    // many; false when there is none to act on.
    bool DeleteSelectedRows();

    // Sets the cell to NULL: at once for a row of the table, as a value to insert
    // for a new row. False when the cell holds no value of the table.
    bool SetCellNull(int row, int col);

    // Takes back the last change recorded in g_undoHistory by running its statements.
    void UndoLastChange();

    void OnKeyDown(wxKeyEvent& event);
    void OnDeleteRow(wxCommandEvent& event);
    void OnAddRow(wxCommandEvent& event);
    void OnSetNull(wxCommandEvent& event);
    void OnCellChanging(wxGridEvent& event);
    void OnCellChange(wxGridEvent& event);
    void OnCellLeftClick(wxGridEvent& event);
    void OnCellRightClick(wxGridEvent& event);

private:
    void ShowResult(const wxString& name, const dbResult& result);
    // The description of the table shown; none while a query is shown or when
    // the table is gone.
    const dbTableInfo* ShownTableInfo() const;
    // True for a cell that holds a column of a table row or of a new row.
    bool IsValueCell(int row, int col) const;
    void InsertRow(int row, const dbTableInfo& info);
    // Writes the SQL literal value into the cell's column of its table row.
    void UpdateCell(int row, int col, const dbTableInfo& info, const wxString& value);
    // Shows the same rows again, the cursor and the view where they were.
    void ReloadInPlace();
    // The same once the event being handled is over, unless something else has
    // been loaded by then.
    void ReloadLater();

    int m_clickedRow = 0;
    int m_clickedCol = 0;
    // The table the rows shown belong to; "" while a query typed by the user is
    // shown. Edits go to this table, so they always meet the rows they came from.
    wxString m_shownTable;
    unsigned m_loads = 0;

    wxDECLARE_EVENT_TABLE();
};

// The row limit typed into the Max Rows box (100 when it holds no number, 0 for
// a negative one).
int ReadRowLimit();
