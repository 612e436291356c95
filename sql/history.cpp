#include "sql/history.h"

#include <wx/listbox.h>

#include "app/frame.h"
#include "app/globals.h"
#include "sql/sql_editor.h"

namespace {

// True while a click or key press on the History list is being handled. Only
// those choose an entry: the list also selects its first entry by itself when
// it gains the focus with nothing selected (as when the History tab is
// clicked), and that must not replace what the user has typed.
bool s_userIsPicking = false;

void OnHistoryGesture(wxEvent& event)
{
    s_userIsPicking = true;
    g_historyList->CallAfter([] { s_userIsPicking = false; });
    event.Skip();
}

} // namespace

void AddHistoryEntry(wxArrayString& history, const wxString& text)
{
    const int existing = history.Index(text, true);
    if (existing != wxNOT_FOUND)
        history.RemoveAt(existing);
    history.Insert(text, 0);
}

void RecordInHistory(const wxString& text)
{
    AddHistoryEntry(g_history, text);
    g_historyList->Set(g_history);
}

void WatchHistoryGestures()
{
    g_historyList->Bind(wxEVT_LEFT_DOWN, OnHistoryGesture);
    g_historyList->Bind(wxEVT_KEY_DOWN, OnHistoryGesture);
}

void dbFrame::OnHistorySelected(wxCommandEvent& event)
{
    if (!s_userIsPicking) {
        // Filling the list again drops the selection the user did not make, so
        // that clicking that same entry still chooses it.
        g_historyList->CallAfter([] { g_historyList->Set(g_history); });
        return;
    }
    const int index = event.GetSelection();
    if (index < 0 || index >= static_cast<int>(g_historyList->GetCount()))
        return;
    g_sqlEditor->ReplaceText(g_historyList->GetString(index));
}
