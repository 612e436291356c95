// The history of successful runs.
#include "app/frame.h"

void dbFrame::OnHistorySelected(wxCommandEvent&) {}
