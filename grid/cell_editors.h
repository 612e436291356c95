// The editor of cells whose value has line breaks.
#pragma once

#include <wx/grid.h>

// A text editor on several lines, opened larger than the cell. Enter inserts a
// line break (the grid sends it InsertLineBreak); Ctrl+Enter or a click elsewhere
// commits, Esc cancels, as in every cell editor.
class dbMultiLineEditor : public wxGridCellTextEditor {
public:
    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
    void SetSize(const wxRect& rect) override;
    // Starts with the caret after the text, nothing selected: typing on several
    // lines should add to the value, not replace it.
    void BeginEdit(int row, int col, wxGrid* grid) override;
    wxGridCellEditor* Clone() const override { return new dbMultiLineEditor; }

    void InsertLineBreak();
};

// The editor of a NULL cell. It opens empty, as the empty text would; committing it
// empty still makes the cell the empty text once the user has said so: pressed Enter
// (the grid marks the text as typed) or typed and taken the typing back. A click
// elsewhere without that leaves the NULL alone.
class dbNullCellEditor : public wxGridCellTextEditor {
public:
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override;
    wxGridCellEditor* Clone() const override { return new dbNullCellEditor; }

    // Enter commits what shows, the empty text included.
    void TakeAsTyped();
};
