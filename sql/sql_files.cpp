// Loading and saving SQL files.
#include "app/frame.h"

void dbFrame::OnLoadSql(wxCommandEvent&) {}
void dbFrame::OnSaveSql(wxCommandEvent&) {}
