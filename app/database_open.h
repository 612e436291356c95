// Opening a database file for the window, its progress shown when it takes long.
#pragma once

#include <wx/string.h>

class dbConnection;
class wxWindow;

enum class dbOpenOutcome { Opened, Failed, Cancelled };

// Opens path on connection (rescue: read for rescue) with a progress display over
// parent whose Cancel stops the open. Failed: connection.GetError() says why.
dbOpenOutcome OpenShowingProgress(dbConnection& connection, const wxString& path, bool rescue, wxWindow* parent);

// What the Messages page says when opening path was cancelled; stillOpen: the name
// of the database that stays open, empty when none is.
wxString OpenCancelledMessage(const wxString& path, const wxString& stillOpen);
