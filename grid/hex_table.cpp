/*
 * Serves a byte string to a grid as hexadecimal cells and edits that string in place, so the
 * string must outlive the table. SetValue changes the bytes only; the cached characters and row
 * count stay as they were until Update is called, which also tells the attached grid how many rows
 * came or went. Position is the shared rule for which cells stand for a byte.
 */
#include "grid/hex_table.h"

#include "grid/value_bytes.h"

dbHexTable::dbHexTable(std::string& bytes, const dbEncoding& encoding)
    : m_bytes(bytes), m_encoding(encoding), m_fixedAttr(new wxGridCellAttr)
{
    m_fixedAttr->SetReadOnly(true);
    m_fixedAttr->SetBackgroundColour(wxColour(245, 245, 245));
    m_characters = ByteCharacters(m_bytes, m_encoding);
    m_rows = RowsFor(m_bytes.size());
}

dbHexTable::~dbHexTable()
{
    // Gives up the reference held since construction; the grid may still hold others from GetAttr.
    m_fixedAttr->DecRef();
}

void dbHexTable::Update()
{
    m_characters = ByteCharacters(m_bytes, m_encoding);
    const int rows = RowsFor(m_bytes.size());
    // Sizes going from 40 bytes to 15 take the rows from 3 to 1, so two rows are deleted starting
    // at row 1. m_rows is set before each message so that GetNumberRows already gives the new
    // count while the grid handles it.
    if (GetView() && rows > m_rows) {
        wxGridTableMessage message(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, rows - m_rows);
        m_rows = rows;
        GetView()->ProcessTableMessage(message);
    } else if (GetView() && rows < m_rows) {
        wxGridTableMessage message(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, rows, m_rows - rows);
        m_rows = rows;
        GetView()->ProcessTableMessage(message);
    }
    m_rows = rows;
    // An edit can shift every later byte without changing the row count, so the whole grid is
    // redrawn.
    if (GetView())
        GetView()->ForceRefresh();
}

long dbHexTable::Position(int row, int col) const
{
    // With 17 bytes, row 1 column 1 gives 17, the cell for appending, and column 2 gives -1.
    const long at = long(row) * kBytesPerRow + col;
    return col >= 0 && col < kBytesPerRow && row >= 0 && at <= long(m_bytes.size()) ? at : -1;
}

int dbHexTable::GetNumberRows()
{
    return m_rows;
}

wxString dbHexTable::GetValue(int row, int col)
{
    if (col == kBytesPerRow) {
        wxString characters;
        for (size_t at = size_t(row) * kBytesPerRow; at < m_characters.size() && at < size_t(row + 1) * kBytesPerRow;
             ++at)
            characters += wxUniChar(m_characters[at]);
        return characters;
    }
    const long at = Position(row, col);
    return at >= 0 && size_t(at) < m_bytes.size() ? HexByte(static_cast<unsigned char>(m_bytes[size_t(at)]))
                                                  : wxString();
}

void dbHexTable::SetValue(int row, int col, const wxString& value)
{
    const long at = Position(row, col);
    std::string bytes;
    if (at < 0 || m_readOnly || !ParseHexBytes(value, bytes))
        return;
    // At the end nothing is replaced, so the new bytes are appended.
    m_bytes.replace(size_t(at), size_t(at) < m_bytes.size() ? 1 : 0, bytes);
}

bool dbHexTable::IsEmptyCell(int row, int col)
{
    return GetValue(row, col).empty();
}

wxString dbHexTable::GetRowLabelValue(int row)
{
    return wxString::Format("%08X", unsigned(row) * kBytesPerRow);
}

wxString dbHexTable::GetColLabelValue(int col)
{
    return col == kBytesPerRow ? wxString("Characters") : wxString::Format("%X", col);
}

wxGridCellAttr* dbHexTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind)
{
    if (!m_readOnly && Position(row, col) >= 0)
        return nullptr;
    // The grid releases each attribute it is handed, so it gets a reference of its own.
    m_fixedAttr->IncRef();
    return m_fixedAttr;
}
