// The history of texts that ran without error, most recent first.
#pragma once

#include <wx/arrstr.h>

// Puts text at the front of history. An entry exactly equal to it (letter case
// and white space included) moves there instead of repeating.
void AddHistoryEntry(wxArrayString& history, const wxString& text);

// Records a fully successful run in g_history and shows the whole history again
// in g_historyList (which clears its selection).
void RecordInHistory(const wxString& text);

// Lets the History list tell the user's clicks and key presses from the
// selection it makes by itself on gaining the focus; called once, when the
// list is made.
void WatchHistoryGestures();
