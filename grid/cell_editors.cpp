/*
 * Two text editors for grid cells that lean on wxGridCellTextEditor for the editing itself and
 * alter only the size, the caret and what counts as a change.
 */
#include "grid/cell_editors.h"

#include <algorithm>
#include <wx/textctrl.h>

namespace {

const int kShownLines = 6;
const int kLeastWidth = 320;

} // namespace

void dbMultiLineEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler)
{
    DoCreate(parent, id, evtHandler, wxTE_MULTILINE);
}

void dbMultiLineEditor::SetSize(const wxRect& rect)
{
    // Room for several lines, as far as the grid's window allows.
    const wxSize room = m_control->GetParent()->GetClientSize();
    wxRect larger = rect;
    // At x 300 in a window 500 wide, an 80 wide cell gets min(320, 200) = 200; at x 450 only 50 is
    // left, so it keeps its 80.
    larger.width = std::max(rect.width, std::min(kLeastWidth, room.x - rect.x));
    larger.height = std::max(rect.height, std::min(m_control->GetCharHeight() * kShownLines + 8, room.y - rect.y));
    wxGridCellTextEditor::SetSize(larger);
}

void dbMultiLineEditor::BeginEdit(int row, int col, wxGrid* grid)
{
    wxGridCellTextEditor::BeginEdit(row, col, grid);
    Text()->SetInsertionPointEnd();
}

void dbMultiLineEditor::InsertLineBreak()
{
    Text()->WriteText("\n");
}

bool dbNullCellEditor::EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval)
{
    if (wxGridCellTextEditor::EndEdit(row, col, grid, oldval, newval))
        return true;
    // The base finds an empty text equal to the empty start and reports no change, so the
    // control's modified flag, which TakeAsTyped also sets, decides.
    if (!Text()->IsModified())
        return false;
    if (newval)
        *newval = Text()->GetValue();
    return true;
}

void dbNullCellEditor::TakeAsTyped()
{
    Text()->MarkDirty();
}
