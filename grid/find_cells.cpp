#include "grid/find_cells.h"

#include <locale>

namespace {

// The letters of every script in one case: the program runs in the C locale, whose
// lower case knows ASCII letters only, so the table of a UTF-8 locale is asked.
const std::ctype<wchar_t>& LetterCases()
{
    static const std::locale letters = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            try {
                return std::locale(name);
            } catch (const std::runtime_error&) {
            }
        }
        return std::locale::classic();
    }();
    return std::use_facet<std::ctype<wchar_t>>(letters);
}

} // namespace

wxString FoldCase(const wxString& text)
{
    std::wstring folded = text.ToStdWstring();
    LetterCases().tolower(&folded[0], &folded[0] + folded.size());
    return wxString(folded);
}

dbCellPosition FindCell(int rows, int cols, const std::function<wxString(int row, int col)>& value,
                        dbCellPosition from, const wxString& text, bool forward, bool matchCase)
{
    if (text.empty() || rows <= 1 || cols <= 0)
        return dbCellPosition();
    const wxString wanted = matchCase ? text : FoldCase(text);
    // Cells below the heading, numbered row by row.
    const long long cells = static_cast<long long>(rows - 1) * cols;
    long long start = from.m_row >= 1 && from.m_col >= 0 ? static_cast<long long>(from.m_row - 1) * cols + from.m_col
                                                          : (forward ? -1 : cells);
    for (long long step = 1; step <= cells; ++step) {
        const long long index = ((start + (forward ? step : -step)) % cells + cells) % cells;
        const int row = static_cast<int>(index / cols) + 1;
        const int col = static_cast<int>(index % cols);
        const wxString cell = value(row, col);
        if ((matchCase ? cell : FoldCase(cell)).Contains(wanted))
            return dbCellPosition{row, col};
    }
    return dbCellPosition();
}
