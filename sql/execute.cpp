// File > Execute and the Execute button.
#include "app/frame.h"

void dbFrame::OnExecute(wxCommandEvent&) {}
