#include "sql/history.h"

#include <wx/listbox.h>

#include "app/frame.h"
#include "app/globals.h"
#include "sql/sql_editor.h"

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

void dbFrame::OnHistorySelected(wxCommandEvent& event)
{
    const int index = event.GetSelection();
    if (index < 0 || index >= static_cast<int>(g_historyList->GetCount()))
        return;
    g_sqlEditor->ReplaceText(g_historyList->GetString(index));
}
