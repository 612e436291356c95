// Help > Preferences.
#include "app/frame.h"

void dbFrame::OnPreferences(wxCommandEvent&) {}
