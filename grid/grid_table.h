// The cells behind each of the program's grids.
//
// A grid may show a hundred thousand rows and more, so the cells are held as one
// block of text with an offset per cell, and the look of a cell (read-only,
// colours) follows from the class of its row and column instead of one attribute
// object per cell. Rows, top to bottom:
//   - the heading row (row 0): read-only, in the border colours;
//   - the rows read from the database;
//   - the "more..." row when rows were left out: read-only on light grey;
//   - rows added afterwards (a new record being typed in).
// In the rows read and the rows added, column 0 is the key column when the grid
// has one (read-only, border colours); the other cells are read-only or editable
// as a whole. A cell's value is the exact text stored; how it shows is the
// renderer's affair (DisplayCellText).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>
#include <wx/grid.h>

class dbGridTable : public wxGridTableBase {
public:
    struct Style {
        wxColour m_border;        // unset: the grid's default
        wxColour m_borderText;
        bool m_keyColumn = false;
        bool m_readOnlyRows = false;
    };

    dbGridTable();
    ~dbGridTable() override;

    // Takes effect for every cell, the ones already held included.
    void SetStyle(const Style& style);
    const Style& GetStyle() const { return m_style; }

    // Drops every row from row rows on; with rows 0 the columns go too.
    void KeepRows(int rows);
    // Only while the table holds no rows.
    void SetColumnCount(int columns);

    // The next cell, left to right and row by row: its exact text; a stored value
    // as its bytes (none: SQL NULL), up to a zero byte or of length bytes, a BLOB or
    // a text; or a stored value as CleanCellText shows it.
    void AppendText(const wxString& text);
    void AppendBytes(const char* bytes);
    void AppendBytes(const char* bytes, size_t length, bool blob);
    void AppendCleanBytes(const char* bytes);

    // The rows read, the heading included.
    int StoredRowCount() const;
    // The rows read (below the heading) whose values in col are the longest, at most
    // count of them: the ones sizing a column must measure besides the first.
    std::vector<int> LongestRows(int col, size_t count) const;

    // Whether the "more..." row follows the rows read.
    void SetMoreRow(bool more);
    bool IsMoreRow(int row) const;
    // True for the rows appended after the load (AppendRows).
    bool IsAddedRow(int row) const;

    // SQL NULL: a value read as NULL, or a cell set to NULL after the load.
    bool IsNullCell(int row, int col) const;
    void SetNullValue(int row, int col);
    // What a cell of an added row shows before the user changes it.
    void SetStartValue(int row, int col, const wxString& text, bool null);
    // True for a cell typed into (or set to NULL) since the load.
    bool IsChangedCell(int row, int col) const;
    // A BLOB: a value read as one, or set as one since (a BLOB typed into stays one).
    bool IsBlobCell(int row, int col) const;
    void SetBlobValue(int row, int col, const std::string& bytes);

    // How the cell shows: its value on one line, the first kShownCharacters of it;
    // the heading of the sort column with an arrow that points up or down.
    wxString GetDisplayText(int row, int col) const;
    // The column the rows are sorted by (-1: none).
    void SetSortMark(int col, bool descending);

    int GetNumberRows() override;
    int GetNumberCols() override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    bool AppendRows(size_t rows) override;
    wxString GetColLabelValue(int col) override;
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;

private:
    struct Changed {
        wxString m_text;
        bool m_null = false;
        bool m_byUser = true;  // false for the start values of added rows
        bool m_blob = false;
    };

    int RowCount() const;
    bool Contains(int row, int col) const;
    size_t CellIndex(int row, int col) const { return static_cast<size_t>(row) * m_columns + col; }
    const Changed* FindChanged(int row, int col) const;
    // The bytes of a cell read (at most maxBytes of them); false for any other cell.
    bool StoredBytes(int row, int col, size_t maxBytes, std::string& bytes) const;
    wxString Value(int row, int col, size_t maxBytes) const;
    bool HasLineBreak(int row, int col) const;
    void StartCell(bool null, bool blob = false);
    void ReleaseAttrs();

    int m_columns = 0;
    std::string m_text;                  // the cells read, one after the other
    std::vector<size_t> m_cellStart;     // where each cell read starts in m_text
    std::vector<bool> m_nullCell;        // per cell read: SQL NULL
    std::vector<bool> m_blobCell;        // per cell read: a BLOB
    bool m_moreRow = false;
    int m_addedRows = 0;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    // Cells changed after the load: typed by the user or set by the program.
    std::unordered_map<size_t, Changed> m_changed;

    Style m_style;
    wxGridCellAttr* m_borderAttr = nullptr;
    wxGridCellAttr* m_readOnlyAttr = nullptr;
    wxGridCellAttr* m_moreAttr = nullptr;
    // Editable cells whose value has a line break are edited on several lines; NULL
    // cells by an editor that can make them the empty text.
    wxGridCellAttr* m_multiLineAttr = nullptr;
    wxGridCellAttr* m_nullAttr = nullptr;
};
