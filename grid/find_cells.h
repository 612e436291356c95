// Find in a grid's cells.
#pragma once

#include <functional>
#include <wx/string.h>

struct dbCellPosition {
    int m_row = -1;
    int m_col = -1;
};

// text in lower case, the letters of every script ("Москва" as "москва").
wxString FoldCase(const wxString& text);

// The first cell after from (row by row, left to right; backwards the other way),
// going round past the end, whose value holds text; the heading row (row 0) is not
// searched. A position with m_row -1 when no cell holds it.
dbCellPosition FindCell(int rows, int cols, const std::function<wxString(int row, int col)>& value,
                        dbCellPosition from, const wxString& text, bool forward, bool matchCase);
