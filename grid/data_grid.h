// The data grid: the rows of the selected table or of a query, sorted, filtered
// and paged by the engine, with the count of its rows; the edits made in it:
// changed cells, added rows, deleted rows, cells set to NULL, and Undo of those
// changes; Find in its cells and Copy of them.
#pragma once

#include <functional>
#include <vector>

#include "grid/data_query.h"
#include "grid/grid.h"
#include "grid/row_counter.h"

class dbResult;
struct dbTableInfo;
class wxEvent;
enum class dbCommand;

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

    // The table or view shown, "" while a query typed by the user is shown.
    const wxString& GetShownTable() const { return m_shownTable; }
    // The name the rows shown are addressed by (rowid, _rowid_ or oid), which grid
    // column 0 holds; "" when they have none (a view, a query, a table hiding its rowid).
    const wxString& GetRowid() const { return m_rowid; }
    // Why the rows shown cannot be changed; "" when they can.
    const wxString& ReadOnlyReason() const { return m_readOnlyReason; }

    // The grid rows Delete acts on: the selected rows, or the row of the grid
    // cursor when none is selected; only rows read from the table.
    std::vector<int> RowsToDelete() const;

    // Deletes the table rows of RowsToDelete, once the user has confirmed how
    // many; false when there is none to act on. cause: the user's event that asked,
    // if one did (see MayStartCommand).
    bool DeleteSelectedRows(const wxEvent* cause = nullptr);

    // Sets the cell to NULL: at once for a row of the table, as a value to insert
    // for a new row. False when the cell holds no value of the table.
    bool SetCellNull(int row, int col, const wxEvent* cause = nullptr);

    // The value viewer on the cell: the whole value, as text and as bytes; what is
    // changed there is written as an edit of the cell is. False for a cell that
    // holds no value (the heading, the "more..." row).
    bool ShowValueViewer(int row, int col);

    // Takes back the last change recorded in g_undoHistory, if the rows it changed
    // still hold what it left (see UndoStep).
    void UndoLastChange(const wxEvent* cause = nullptr);

    // What is shown: the table or query with its sort order and filter.
    dbDataView CurrentView() const;
    // Sorts by col as a click on its heading does: ascending, descending, stored order.
    void SortBy(int col);
    // Shows only the rows that the filter text keeps (see FilterCondition).
    void SetFilter(const wxString& text);
    // Appends the next rows (as many as the row limit) after those shown; false
    // when there are none.
    bool ShowMoreRows();
    bool HasMoreRows() const { return m_table->IsMoreRow(m_table->StoredRowCount()); }
    // The line under the grid: which rows show, of how many.
    wxString RowCountLine() const;
    // Stops a count running in the background (before the connection goes), and
    // starts it again.
    void StopCounting();
    void ResumeCounting();

    // Moves the cursor to the next cell after it (or the one before, backwards)
    // whose value holds text; false when no cell does.
    bool FindText(const wxString& text, bool forward, bool matchCase);
    // Ctrl+C: the cursor's cell, or the selected rows when several are selected
    // or the cursor stands in the rowid column, as tab-separated stored values; a
    // BLOB as its X'...' literal.
    wxString SelectionText() const;
    // The same rows of the table as INSERT statements of their stored values.
    bool CopyAsInsert();

    void OnKeyDown(wxKeyEvent& event);
    void OnDeleteRow(wxCommandEvent& event);
    void OnAddRow(wxCommandEvent& event);
    void OnSetNull(wxCommandEvent& event);
    void OnCellChanging(wxGridEvent& event);
    void OnEditorShown(wxGridEvent& event);
    void OnCellChange(wxGridEvent& event);
    void OnCellLeftClick(wxGridEvent& event);
    void OnCellRightClick(wxGridEvent& event);
    void OnCellLeftDClick(wxGridEvent& event);
    // Shift+F10 and the Menu key: the pop-up menu at the grid cursor.
    void OnContextMenu(wxContextMenuEvent& event);
    void OnShowMore(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnCopyInsert(wxCommandEvent& event);
    void OnValueViewer(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

private:
    // Shows the first limit rows of CurrentView; false (nothing changed) when a
    // sorted or filtered statement fails. sameRows: the rows shown before, sorted,
    // filtered or read again, whose columns keep at least their widths.
    bool LoadRows(int limit, bool sameRows, wxString& error);
    void ShowResult(const wxString& name, const dbResult& result, int limit, bool sameRows);
    // Column widths that leave room for the sort mark in each heading.
    void FitColumnsAndMarks();
    // Forgets the sort order and the filter of the rows shown before.
    void ResetView();
    // What the rows of m_shownTable are addressed by, and why they cannot be changed.
    void DescribeShownRows();
    bool IsEditable() const { return m_readOnlyReason.empty(); }
    // The pop-up menu at point (the grid's client coordinates); its command runs once
    // it has closed.
    void ShowPopupMenu(const wxPoint& point);
    // The heading's column names; the grid column of the INTEGER PRIMARY KEY.
    std::vector<wxString> HeadingNames() const;
    int RowidAliasColumn() const;
    // The rows the selection commands act on, read from the database.
    std::vector<int> SelectedDataRows() const;
    // The selected rows, or the grid cursor's when none is, in order: table rows only,
    // and none that leftOut names.
    std::vector<int> SelectedRowsBut(const std::function<bool(int)>& leftOut) const;
    void StartCounting();
    void ShowRowCount();
    // The heading row, and a table's rowid column, stay in view while scrolling.
    void FreezeBorder();
    bool CopyToClipboard(const wxString& text);
    // The description of the table shown; none while a query is shown or when
    // the table is gone.
    const dbTableInfo* ShownTableInfo() const;
    // True for a cell that holds a column of a table row or of a new row.
    bool IsValueCell(int row, int col) const;
    void InsertRow(int row, const dbTableInfo& info);
    // The SQL literal that writes the cell's value into a column of the declared type:
    // NULL, a BLOB as its bytes, else as ValueText gives it.
    wxString CellLiteral(int row, int col, const wxString& type) const;
    // Writes the SQL literal value into the cell's column of its table row; command:
    // the user's command it is (a cell edit, a cell set to NULL).
    void UpdateCell(int row, int col, const dbTableInfo& info, const wxString& value, dbCommand command);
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
    wxString m_rowid;
    wxString m_readOnlyReason;
    unsigned m_loads = 0;
    dbSortOrder m_sort;
    wxString m_filter;     // the filter text applied, and its condition
    wxString m_condition;
    long long m_total = 0; // rows in the view; -1 while counting, -2 when not known
    dbRowCounter m_counter;

    wxDECLARE_EVENT_TABLE();
};

// The row limit typed into the Max Rows box (100 when it holds no number, 0 for
// a negative one).
int ReadRowLimit();
