/*
 * Holds a grid's cells as one run of bytes, m_text, with the offset where each cell starts, row by
 * row, and flags for NULL and blob cells. Below the stored rows may come the "more" row, then the
 * rows added by AppendRows. Edits and start values leave the stored bytes alone: they lie in
 * m_changed under the cell's index, and the getters look there first. The column count can be set
 * once KeepRows has left no rows; the Append methods then add cells in order, and dbGrid::Reload
 * reports the new size to the grid.
 */
#include "grid/grid_table.h"

#include <algorithm>
#include <cstring>

#include "db/text.h"
#include "grid/cell_editors.h"
#include "grid/clean_text.h"
#include "grid/display_text.h"

namespace {

const char kMoreText[] = "more...";

// Bytes enough for kShownCharacters characters of UTF-8.
const size_t kShownBytes = kShownCharacters * 4 + 4;

// The new attribute's one reference belongs to the table. A colour that is not valid is left
// unset, so the grid's default applies.
wxGridCellAttr* NewAttr(const wxColour& background, const wxColour& text)
{
    wxGridCellAttr* attr = new wxGridCellAttr;
    attr->SetReadOnly(true);
    if (background.IsOk())
        attr->SetBackgroundColour(background);
    if (text.IsOk())
        attr->SetTextColour(text);
    return attr;
}

// The grid releases each attribute it gets from GetAttr, so the table hands out an extra reference
// and keeps its own.
wxGridCellAttr* Share(wxGridCellAttr* attr)
{
    attr->IncRef();
    return attr;
}

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

dbGridTable::dbGridTable()
{
    SetStyle(Style());
    m_multiLineAttr = new wxGridCellAttr;
    m_multiLineAttr->SetEditor(new dbMultiLineEditor);
    m_nullAttr = new wxGridCellAttr;
    m_nullAttr->SetEditor(new dbNullCellEditor);
}

dbGridTable::~dbGridTable()
{
    ReleaseAttrs();
    m_multiLineAttr->DecRef();
    m_nullAttr->DecRef();
}

// The pointers are not cleared: a caller must replace them at once, as SetStyle does, or be the
// destructor.
void dbGridTable::ReleaseAttrs()
{
    for (wxGridCellAttr* attr : {m_borderAttr, m_readOnlyAttr, m_moreAttr})
        if (attr)
            attr->DecRef();
}

// Makes new attributes rather than changing the old ones. The grid may still hold old ones in its
// cache, which is why dbGrid::Reload calls ClearAttrCache afterwards.
void dbGridTable::SetStyle(const Style& style)
{
    ReleaseAttrs();
    m_style = style;
    m_borderAttr = NewAttr(style.m_border, style.m_borderText);
    m_readOnlyAttr = NewAttr(wxColour(), wxColour());
    m_moreAttr = NewAttr(wxColour(240, 240, 240), wxColour());
}

int dbGridTable::RowCount() const
{
    return StoredRowCount() + (m_moreRow ? 1 : 0) + m_addedRows;
}

// Cuts the table to its first rows, in the order stored, "more", added. With 3 columns, 10 stored
// rows, the "more" row and 2 added rows, KeepRows(12) keeps the 10, the "more" row and 1 added
// row, and drops changes from index 36 on; KeepRows(1) leaves the heading's 3 cells.
void dbGridTable::KeepRows(int rows)
{
    if (rows <= 0) {
        m_columns = 0;
        m_text.clear();
        m_cellStart.clear();
        m_nullCell.clear();
        m_blobCell.clear();
        m_moreRow = false;
        m_addedRows = 0;
        m_changed.clear();
        return;
    }
    if (rows >= RowCount())
        return;
    const size_t storedRows = m_cellStart.size() / m_columns;
    const size_t keptStored = std::min(storedRows, static_cast<size_t>(rows));
    if (keptStored < storedRows) {
        const size_t cells = keptStored * m_columns;
        // The first dropped cell's offset is where the kept text ends; it must be read before
        // m_cellStart is shortened.
        m_text.resize(m_cellStart[cells]);
        m_cellStart.resize(cells);
        m_nullCell.resize(cells);
        m_blobCell.resize(cells);
    }
    // The rows still to be kept below the stored ones; the "more" row takes the first of them.
    int beyond = rows - static_cast<int>(keptStored);
    m_moreRow = m_moreRow && beyond > 0;
    if (m_moreRow)
        --beyond;
    m_addedRows = std::min(m_addedRows, beyond);
    // Changes are keyed by cell index, so those of dropped rows must go too, or they would show in
    // new rows loaded at the same place.
    const size_t firstDropped = static_cast<size_t>(rows) * m_columns;
    for (auto it = m_changed.begin(); it != m_changed.end();)
        it = it->first >= firstDropped ? m_changed.erase(it) : std::next(it);
}

// Ignored while there are rows: cell indexes are counted with m_columns, and another count would
// move stored cells to other places.
void dbGridTable::SetColumnCount(int columns)
{
    if (RowCount() == 0)
        m_columns = std::max(columns, 0);
}

// Must run before the cell's text is appended, since the present end of m_text becomes the cell's
// start. The three vectors grow together, one entry per cell.
void dbGridTable::StartCell(bool null, bool blob)
{
    m_cellStart.push_back(m_text.size());
    m_nullCell.push_back(null);
    m_blobCell.push_back(blob);
}

void dbGridTable::AppendText(const wxString& text)
{
    StartCell(false);
    m_text += dbBytes(text);
}

// A null pointer makes a NULL cell, "" an empty one. The text ends at its first zero byte; bytes
// that may hold zeros need the overload with a length.
void dbGridTable::AppendBytes(const char* bytes)
{
    AppendBytes(bytes, bytes ? std::char_traits<char>::length(bytes) : 0, false);
}

void dbGridTable::AppendBytes(const char* bytes, size_t length, bool blob)
{
    StartCell(bytes == nullptr, blob);
    if (bytes)
        m_text.append(bytes, length);
}

// Unlike AppendBytes, a null pointer gives an empty cell here, not a NULL.
void dbGridTable::AppendCleanBytes(const char* bytes)
{
    StartCell(false);
    if (bytes)
        AppendCleanText(m_text, bytes, std::char_traits<char>::length(bytes));
}

void dbGridTable::SetMoreRow(bool more)
{
    m_moreRow = more;
}

// The "more" row's number equals the count of stored rows, so it moves down as cells are appended.
// The column test comes before the division, which would otherwise be by zero.
bool dbGridTable::IsMoreRow(int row) const
{
    return m_moreRow && m_columns > 0 && row == static_cast<int>(m_cellStart.size() / m_columns);
}

// Added rows are the last ones: of 13 rows with 2 added, rows 11 and 12.
bool dbGridTable::IsAddedRow(int row) const
{
    return row >= RowCount() - m_addedRows && row < RowCount();
}

bool dbGridTable::Contains(int row, int col) const
{
    return row >= 0 && col >= 0 && col < m_columns && row < RowCount();
}

// Contains is asked first because a column out of range would give another cell's index: with 3
// columns, row 1 column 3 would be index 6, the first cell of row 2.
const dbGridTable::Changed* dbGridTable::FindChanged(int row, int col) const
{
    if (m_changed.empty() || !Contains(row, col))
        return nullptr;
    auto changed = m_changed.find(CellIndex(row, col));
    return changed == m_changed.end() ? nullptr : &changed->second;
}

// False for cells of the "more" row and of added rows, which have no stored bytes. A cell ends
// where the next one starts, the last cell at the end of m_text.
bool dbGridTable::StoredBytes(int row, int col, size_t maxBytes, std::string& bytes) const
{
    if (!Contains(row, col) || CellIndex(row, col) >= m_cellStart.size())
        return false;
    const size_t cell = CellIndex(row, col);
    const size_t start = m_cellStart[cell];
    const size_t end = cell + 1 < m_cellStart.size() ? m_cellStart[cell + 1] : m_text.size();
    size_t length = end - start;
    if (length > maxBytes) {
        // Cut before a character's continuation bytes, not inside the character.
        length = maxBytes;
        // The byte looked at is the first one left out. For "é" (0xC3 0xA9) cut at 1 byte it is
        // 0xA9, a continuation byte, so the length goes back to 0 and the whole character is left
        // out.
        while (length > 0 && IsContinuationByte(m_text[start + length]))
            --length;
    }
    bytes.assign(m_text, start, length);
    return true;
}

// A change wins over the stored bytes and is returned whole, whatever maxBytes says. An added cell
// without a change is empty.
wxString dbGridTable::Value(int row, int col, size_t maxBytes) const
{
    if (const Changed* changed = FindChanged(row, col))
        return changed->m_text;
    std::string bytes;
    if (StoredBytes(row, col, maxBytes, bytes))
        return dbText(bytes);
    return IsMoreRow(row) && col == 0 ? wxString(kMoreText) : wxString();
}

bool dbGridTable::IsNullCell(int row, int col) const
{
    if (const Changed* changed = FindChanged(row, col))
        return changed->m_null;
    return Contains(row, col) && CellIndex(row, col) < m_nullCell.size() && m_nullCell[CellIndex(row, col)];
}

void dbGridTable::SetNullValue(int row, int col)
{
    if (Contains(row, col))
        m_changed[CellIndex(row, col)] = Changed{wxString(), true, true};
}

// The last flag marks the value as not the user's, so IsChangedCell stays false until SetValue,
// SetNullValue or SetBlobValue replaces it.
void dbGridTable::SetStartValue(int row, int col, const wxString& text, bool null)
{
    if (Contains(row, col))
        m_changed[CellIndex(row, col)] = Changed{text, null, false};
}

bool dbGridTable::IsChangedCell(int row, int col) const
{
    const Changed* changed = FindChanged(row, col);
    return changed && changed->m_byUser;
}

bool dbGridTable::IsBlobCell(int row, int col) const
{
    if (const Changed* changed = FindChanged(row, col))
        return changed->m_blob;
    return Contains(row, col) && CellIndex(row, col) < m_blobCell.size() && m_blobCell[CellIndex(row, col)];
}

void dbGridTable::SetBlobValue(int row, int col, const std::string& bytes)
{
    if (Contains(row, col))
        m_changed[CellIndex(row, col)] = Changed{dbText(bytes), false, true, true};
}

bool dbGridTable::HasLineBreak(int row, int col) const
{
    if (const Changed* changed = FindChanged(row, col))
        return ::HasLineBreak(changed->m_text);
    if (!Contains(row, col) || CellIndex(row, col) >= m_cellStart.size())
        return false;
    const size_t cell = CellIndex(row, col);
    const size_t end = cell + 1 < m_cellStart.size() ? m_cellStart[cell + 1] : m_text.size();
    const char* first = m_text.data() + m_cellStart[cell];
    const char* last = m_text.data() + end;
    // Looking at single bytes is enough: in UTF-8 the bytes of longer characters are all 0x80 or
    // above. No string has to be built for the stored cell.
    return std::find_if(first, last, [](char c) { return c == '\n' || c == '\r'; }) != last;
}

wxString dbGridTable::GetDisplayText(int row, int col) const
{
    // Reading kShownBytes, 2004, spares converting a long value whole. Even if each character
    // takes 4 bytes that is 501 characters, one more than is shown, so DisplayCellText still sees
    // that the value goes on and adds its ellipsis.
    const wxString text = DisplayCellText(Value(row, col, kShownBytes));
    // The mark is added to the shown text alone; GetValue returns the heading without it.
    if (row == 0 && col == m_sortColumn && Contains(row, col))
        return text + (m_sortDescending ? L" \u25BC" : L" \u25B2");
    return text;
}

void dbGridTable::SetSortMark(int col, bool descending)
{
    m_sortColumn = col;
    m_sortDescending = descending;
}

// Compares stored lengths in bytes, below the heading; changes are not looked at. With count 2 and
// lengths 5, 9, 9, 7 in rows 1 to 4, row 3 pushes out row 1, row 4 is passed over, and the result
// is rows 2 and 3.
std::vector<int> dbGridTable::LongestRows(int col, size_t count) const
{
    std::vector<std::pair<size_t, int>> longest;  // bytes, row; the longest first
    for (int row = 1; row < StoredRowCount() && col >= 0 && col < m_columns; ++row) {
        const size_t cell = CellIndex(row, col);
        const size_t end = cell + 1 < m_cellStart.size() ? m_cellStart[cell + 1] : m_text.size();
        const std::pair<size_t, int> entry(end - m_cellStart[cell], row);
        // A row no longer than the shortest one kept is skipped, so the earlier of equal rows
        // stays. The test for 0 keeps back() from being called on an empty list.
        if (longest.size() == count && (count == 0 || entry.first <= longest.back().first))
            continue;
        longest.insert(std::upper_bound(longest.begin(), longest.end(), entry,
                                        [](const auto& a, const auto& b) { return a.first > b.first; }),
                       entry);
        if (longest.size() > count)
            longest.pop_back();
    }
    std::vector<int> rows;
    for (const auto& entry : longest)
        rows.push_back(entry.second);
    return rows;
}

int dbGridTable::StoredRowCount() const
{
    return m_columns > 0 ? static_cast<int>(m_cellStart.size() / m_columns) : 0;
}

int dbGridTable::GetNumberRows()
{
    return RowCount();
}

int dbGridTable::GetNumberCols()
{
    return m_columns;
}

wxString dbGridTable::GetValue(int row, int col)
{
    return Value(row, col, std::string::npos);
}

void dbGridTable::SetValue(int row, int col, const wxString& value)
{
    // Typed text is no NULL, even when empty, and keeps the cell's blob mark. The right side is
    // evaluated before the map makes an entry, so IsBlobCell still sees the cell as it was.
    if (Contains(row, col))
        m_changed[CellIndex(row, col)] = Changed{value, false, true, IsBlobCell(row, col)};
}

bool dbGridTable::IsEmptyCell(int row, int col)
{
    return GetValue(row, col).empty() && !IsNullCell(row, col);
}

bool dbGridTable::AppendRows(size_t rows)
{
    if (m_columns == 0)
        return false;
    // Counted before the message goes out, so the table already has the new rows if the grid asks
    // for them while handling it. Without a grid attached there is nobody to tell.
    m_addedRows += static_cast<int>(rows);
    if (GetView()) {
        wxGridTableMessage message(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, static_cast<int>(rows));
        GetView()->ProcessTableMessage(message);
    }
    return true;
}

wxString dbGridTable::GetColLabelValue(int)
{
    // The grids show no labels; their heading is row 0.
    return wxString();
}

// The order of the tests decides: "more" comes before the key column, so its first cell is not
// drawn as a border cell, and the editors for NULLs and several lines are reached in editable rows
// alone. A null result leaves the cell to the grid's defaults.
wxGridCellAttr* dbGridTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind)
{
    if (!Contains(row, col))
        return nullptr;
    if (row == 0)
        return Share(m_borderAttr);
    if (IsMoreRow(row))
        return Share(m_moreAttr);
    if (m_style.m_keyColumn && col == 0)
        return Share(m_borderAttr);
    if (m_style.m_readOnlyRows)
        return Share(m_readOnlyAttr);
    if (IsNullCell(row, col))
        return Share(m_nullAttr);
    return HasLineBreak(row, col) ? Share(m_multiLineAttr) : nullptr;
}
