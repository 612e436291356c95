// File > Export and the tables list's Export: a table or the rows shown, to CSV or JSON.
#pragma once

#include <wx/string.h>

#include "grid/row_export.h"

class wxWindow;

// Asks for the file and its format (CSV with a comma, a semicolon or a tab between
// values, or JSON), then exports the rows of sql.
void AskAndExport(wxWindow* parent, const wxString& sql, const wxString& countSql, const wxString& suggestedName);

// Exports the rows of sql to path in another thread, showing a progress dialog with
// Cancel while it takes long; the outcome goes to the Messages page.
bool ExportWithProgress(wxWindow* parent, const wxString& sql, const wxString& countSql, const wxString& path,
                        const dbExportFormat& format);
