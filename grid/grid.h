// The grid class behind the Data, Fields, Indexes and Triggers pages.
#pragma once

#include <functional>
#include <wx/grid.h>

#include "grid/grid_table.h"


class dbGrid : public wxGrid {
public:
    // An empty grid without label areas, grid lines in light grey, selection by rows.
    dbGrid(wxWindow* parent, wxWindowID id);
    ~dbGrid() override;

    // The colours of the border cells (heading row, rowid column); they take
    // effect at the grid's next load.
    void SetBorderColour(wxColour colour) { m_borderColour = colour; }
    wxColour GetBorderColour() const { return m_borderColour; }
    void SetBorderTextColour(wxColour colour) { m_borderTextColour = colour; }
    wxColour GetBorderTextColour() const { return m_borderTextColour; }

    // Sizes every column to its widest cell, which becomes its minimum width. The
    // heading, the first 1000 rows below it, the last row and the rows holding each
    // column's longest values are measured, so a large load costs little more than
    // a small one.
    void FitColumns();

    // The look of a new load: the current border colours, and the rows below the
    // heading with or without a key column, read-only or editable.
    dbGridTable::Style NewStyle(bool keyColumn, bool readOnlyRows) const;

    // Replaces the rows from keepRows on (all rows and columns when keepRows is 0)
    // with what fill appends to the table, all in style. A cell edit still open is
    // finished first.
    void Reload(int keepRows, const dbGridTable::Style& style, const std::function<void(dbGridTable&)>& fill);
    // Removes every row below the heading, keeping the look as it is.
    void KeepHeadingOnly();

    // Ends a cell edit still open as the toolkit does when the grid loses the
    // focus: the text typed is kept.
    void FinishCellEdit();

    // What the tooltip of a cell shows: the whole value with its own line breaks,
    // when the cell shows it cut or with marks; empty otherwise.
    wxString TooltipText(int row, int col) const;

protected:

    // Clicks that must change neither the current cell nor the selection.
    void OnIgnoredClick(wxGridEvent& event);

    // Tab and Shift+Tab move to the next or previous control; in a cell editor,
    // Ctrl+Enter commits and Enter on several lines inserts a line break.
    void OnGridKey(wxKeyEvent& event);
    // Tooltips follow the pointer over every part of the grid: call again once
    // rows or columns have been frozen, which puts them in windows of their own.
    void WatchPointer();
    void OnGridMotion(wxMouseEvent& event);
    // The editor open, if it is one of class Editor.
    template <class Editor>
    Editor* OpenEditor() const;

    dbGridTable* m_table;
    wxColour m_borderColour;
    wxColour m_borderTextColour;
    wxGridCellCoords m_tooltipCell;
};
