// Edit > Find, Find Next and Find Previous: a text in the cells of the Data page.
#include <wx/fdrepdlg.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "app/pane_focus.h"
#include "grid/data_grid.h"

namespace {

// What was looked for last, with its options; the dialog while it is open.
wxFindReplaceData s_findData(wxFR_DOWN);
// Gone with the window that owns it.
wxWeakRef<wxFindReplaceDialog> s_findDialog;

void FindInGrid(bool forward)
{
    const wxString text = s_findData.GetFindString();
    if (text.empty() || !g_dbOpen)
        return;
    ShowPage(g_detailBook, 0);
    if (!g_dataGrid->FindText(text, forward, (s_findData.GetFlags() & wxFR_MATCHCASE) != 0))
        g_messagesText->SetValue("'" + text + "' is not in the rows shown.");
}

} // namespace

void dbFrame::OnFind(wxCommandEvent&)
{
    if (!s_findDialog)
        s_findDialog = new wxFindReplaceDialog(this, &s_findData, "Find", wxFR_NOWHOLEWORD);
    s_findDialog->Show();
    s_findDialog->Raise();
}

void dbFrame::OnFindAgain(wxCommandEvent& event)
{
    if (s_findData.GetFindString().empty()) {
        OnFind(event);
        return;
    }
    FindInGrid(event.GetId() == ID_FIND_NEXT);
}

void dbFrame::OnFindDialog(wxFindDialogEvent& event)
{
    if (event.GetEventType() == wxEVT_FIND_CLOSE) {
        if (s_findDialog)
            s_findDialog->Destroy();
        return;
    }
    FindInGrid((event.GetFlags() & wxFR_DOWN) != 0);
}
