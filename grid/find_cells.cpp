/*
 * Searches a grid's cells as one ring of row-by-row numbers, reading them through a callback.
 */
#include "grid/find_cells.h"

dbCellPosition FindCell(int rows, int cols, const std::function<wxString(int row, int col)>& value,
                        dbCellPosition from, const wxString& text, bool forward, bool matchCase)
{
    if (text.empty() || rows <= 1 || cols <= 0)
        return dbCellPosition();
    const wxString wanted = matchCase ? text : text.Lower();
    // Cells below the heading, numbered row by row.
    const long long cells = static_cast<long long>(rows - 1) * cols;
    // Without a valid from, the start lies just outside the ring, so step 1 lands on the first
    // cell forward or the last one backward.
    long long start = from.m_row >= 1 && from.m_col >= 0 ? static_cast<long long>(from.m_row - 1) * cols + from.m_col
                                                          : (forward ? -1 : cells);
    for (long long step = 1; step <= cells; ++step) {
        // Adding cells brings a negative remainder back into range: with 9 cells, one step back
        // from 0 gives -1, then 8. The last step returns to a valid from itself.
        const long long index = ((start + (forward ? step : -step)) % cells + cells) % cells;
        const int row = static_cast<int>(index / cols) + 1;
        const int col = static_cast<int>(index % cols);
        const wxString cell = value(row, col);
        if ((matchCase ? cell : cell.Lower()).Contains(wanted))
            return dbCellPosition{row, col};
    }
    return dbCellPosition();
}
