// The Query choice's statement templates.
#include "app/frame.h"

void dbFrame::OnQueryChoice(wxCommandEvent&) {}
