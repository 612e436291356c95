// The cells of the value viewer's hexadecimal view: sixteen bytes a row, each as two
// hexadecimal digits, and the characters they spell beside them. The cell after the
// last byte takes bytes to append.
#pragma once

#include <string>
#include <vector>
#include <wx/grid.h>

#include "db/encoding.h"

class dbHexTable : public wxGridTableBase {
public:
    static const int kBytesPerRow = 16;

    // bytes: the value, which edits change in place; shown in encoding.
    dbHexTable(std::string& bytes, const dbEncoding& encoding);
    ~dbHexTable() override;

    // The value changed (by an edit or from outside): the rows and characters follow it.
    void Update();
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The byte a cell stands for; -1 for the characters column and past the end.
    long Position(int row, int col) const;

    int GetNumberRows() override;
    int GetNumberCols() override { return kBytesPerRow + 1; }
    wxString GetValue(int row, int col) override;
    // Hexadecimal digits replace the byte (more than one byte are put in there, none
    // takes it out); at the end they are appended. Anything else changes nothing.
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetRowLabelValue(int row) override;
    wxString GetColLabelValue(int col) override;
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;

private:
    int RowsFor(size_t bytes) const { return int(bytes / kBytesPerRow) + 1; }

    std::string& m_bytes;
    dbEncoding m_encoding;
    std::vector<wxUniChar::value_type> m_characters;
    int m_rows = 1;
    bool m_readOnly = false;
    wxGridCellAttr* m_fixedAttr;
};
