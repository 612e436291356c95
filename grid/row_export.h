// Export of a table's or a query's rows to a CSV or JSON file.
#pragma once

#include <atomic>
#include <wx/string.h>

#include "cli/output.h"

class dbConnection;

struct dbExportFormat {
    OutputMode m_mode = OutputMode::Csv;  // Csv or Json
    char m_separator = ',';               // of CSV: ',', ';' or '\t'
};

// What an export running in another thread has done so far, and the request to stop.
struct dbExportProgress {
    std::atomic<long long> m_rows{0};
    std::atomic<long long> m_total{-1};  // -1 while not known
    std::atomic<bool> m_cancel{false};
};

// Writes every row of sql to path in format: to a temporary file in the same folder,
// which becomes path only once it is complete, so path either holds the whole
// export or is left as it was. countSql, when not empty, tells the total first.
// False, with the reason, when it failed or was cancelled (reason "cancelled").
bool ExportRows(dbConnection* connection, const wxString& sql, const wxString& countSql, const wxString& path,
                const dbExportFormat& format, dbExportProgress& progress, wxString& error);
