// Edit > Undo: the grid's changes, or the typing in the control that has the focus.
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "grid/data_grid.h"
#include "sql/sql_editor.h"

void dbFrame::OnUndo(wxCommandEvent& event)
{
    // The menu's key reaches the menu before the control that has the focus, so
    // the typing there is undone here when that is what the key was meant for.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == g_sqlEditor) {
        g_sqlEditor->Undo();
        return;
    }
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(focus); text && text->IsEditable()) {
        text->Undo();
        return;
    }
    if (g_dbOpen)
        g_dataGrid->UndoLastChange(&event);
}

void dbFrame::OnValueViewer(wxCommandEvent&)
{
    if (g_dbOpen && !g_dataGrid->ShowValueViewer(g_dataGrid->GetGridCursorRow(), g_dataGrid->GetGridCursorCol()))
        g_messagesText->SetValue("Error: the grid's cursor stands on no value");
}
