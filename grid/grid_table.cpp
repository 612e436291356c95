#include "grid/grid_table.h"

#include <algorithm>

#include "db/text.h"
#include "grid/clean_text.h"

namespace {

const char kMoreText[] = "more...";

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

wxGridCellAttr* Share(wxGridCellAttr* attr)
{
    attr->IncRef();
    return attr;
}

} // namespace

dbGridTable::dbGridTable()
{
    SetStyle(Style());
}

dbGridTable::~dbGridTable()
{
    ReleaseAttrs();
}

void dbGridTable::ReleaseAttrs()
{
    for (wxGridCellAttr* attr : {m_borderAttr, m_readOnlyAttr, m_moreAttr})
        if (attr)
            attr->DecRef();
}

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
    const int stored = m_columns > 0 ? static_cast<int>(m_cellStart.size() / m_columns) : 0;
    return stored + (m_moreRow ? 1 : 0) + m_addedRows;
}

void dbGridTable::KeepRows(int rows)
{
    if (rows <= 0) {
        m_columns = 0;
        m_text.clear();
        m_cellStart.clear();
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
        m_text.resize(m_cellStart[cells]);
        m_cellStart.resize(cells);
    }
    int beyond = rows - static_cast<int>(keptStored);
    m_moreRow = m_moreRow && beyond > 0;
    if (m_moreRow)
        --beyond;
    m_addedRows = std::min(m_addedRows, beyond);
    const size_t firstDropped = static_cast<size_t>(rows) * m_columns;
    for (auto it = m_changed.begin(); it != m_changed.end();)
        it = it->first >= firstDropped ? m_changed.erase(it) : std::next(it);
}

void dbGridTable::SetColumnCount(int columns)
{
    if (RowCount() == 0)
        m_columns = std::max(columns, 0);
}

void dbGridTable::StartCell()
{
    m_cellStart.push_back(m_text.size());
}

void dbGridTable::AppendText(const wxString& text)
{
    StartCell();
    m_text += dbBytes(text);
}

void dbGridTable::AppendBytes(const char* bytes)
{
    StartCell();
    if (bytes)
        m_text += bytes;
}

void dbGridTable::AppendCleanBytes(const char* bytes)
{
    StartCell();
    if (bytes)
        AppendCleanText(m_text, bytes, std::char_traits<char>::length(bytes));
}

void dbGridTable::SetMoreRow(bool more)
{
    m_moreRow = more;
}

bool dbGridTable::IsMoreRow(int row) const
{
    return m_moreRow && m_columns > 0 && row == static_cast<int>(m_cellStart.size() / m_columns);
}

bool dbGridTable::IsAddedRow(int row) const
{
    return row >= RowCount() - m_addedRows && row < RowCount();
}

bool dbGridTable::Contains(int row, int col) const
{
    return row >= 0 && col >= 0 && col < m_columns && row < RowCount();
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
    if (!Contains(row, col))
        return wxString();
    const size_t cell = static_cast<size_t>(row) * m_columns + col;
    if (!m_changed.empty()) {
        auto changed = m_changed.find(cell);
        if (changed != m_changed.end())
            return changed->second;
    }
    if (cell < m_cellStart.size()) {
        const size_t end = cell + 1 < m_cellStart.size() ? m_cellStart[cell + 1] : m_text.size();
        return dbText(m_text.substr(m_cellStart[cell], end - m_cellStart[cell]));
    }
    return IsMoreRow(row) && col == 0 ? wxString(kMoreText) : wxString();
}

void dbGridTable::SetValue(int row, int col, const wxString& value)
{
    if (Contains(row, col))
        m_changed[static_cast<size_t>(row) * m_columns + col] = value;
}

bool dbGridTable::IsEmptyCell(int row, int col)
{
    return GetValue(row, col).empty();
}

bool dbGridTable::AppendRows(size_t rows)
{
    if (m_columns == 0)
        return false;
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
    return m_style.m_readOnlyRows ? Share(m_readOnlyAttr) : nullptr;
}
