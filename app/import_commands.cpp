// File > Import CSV: the CSV file chosen, the dialog, and the import with its progress.
#include <fstream>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/textctrl.h>

#include "app/command_run.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/import_dialog.h"
#include "app/progress_display.h"
#include "db/connection.h"
#include "db/csv_import.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "grid/row_count_text.h"
#include "grid/undo_history.h"
#include "schema/tables_list.h"

void dbFrame::OnImportCsv(wxCommandEvent&)
{
    if (!g_dbOpen || IsCommandRunning())
        return;
    wxFileDialog dialog(this, "Import CSV", "", "", "CSV files (*.csv;*.tsv;*.txt)|*.csv;*.tsv;*.txt|All files (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        ImportCsvFile(dialog.GetPath());
}

bool dbFrame::ImportCsvFile(const wxString& path)
{
    if (!g_dbOpen || IsCommandRunning())
        return false;
    dbImportDialog dialog(this, path, ReadSchemaNames(g_connection));
    // The import undoes all it did on a fault or a cancel: no transaction of the
    // user's may be open around it.
    if (dialog.ShowModal() != wxID_OK || !SettleTransaction(true))
        return false;
    const dbCsvImportOptions options = dialog.GetOptions();
    const wxString name = wxFileName(path).GetFullName();
    std::ifstream in(dbBytes(path), std::ios::binary);
    if (!in) {
        g_messagesText->SetValue("Error: cannot read " + path);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);

    long long rows = 0;
    std::string error;
    dbImportOutcome outcome;
    {
        dbCommandRun run;
        dbProgressDisplay progress(this, "Import CSV", "Importing " + name, true);
        progress.Watch(g_connection);
        dbImportProgress reports{progress.Reporter(),
                                 [&] { progress.EndStopping("Writing the rows into " + dbText(options.m_table)); }};
        dbLock lock(g_connection);
        outcome = ImportCsv(lock.GetDatabase(), in, size > 0 ? uint64_t(size) : 0, options, reports, rows, error);
    }
    UpdateTitle();
    if (outcome == dbImportOutcome::Cancelled) {
        g_messagesText->SetValue("Import cancelled: the database was left as it was.");
        return false;
    }
    if (outcome == dbImportOutcome::Failed) {
        g_messagesText->SetValue("Error: " + dbText(error) + " , nothing was imported.");
        return false;
    }
    // Rows changed under what the grid's changes would be undone to.
    g_undoHistory.Clear();
    // The table imported into shows, with its new rows.
    const wxString table = dbText(options.m_table);
    const bool shown = g_tableName == table;
    if (options.m_newTable)
        g_tablesList->FillTablesList();
    if (shown)
        RefreshAllPages(g_tableName);
    else
        g_tablesList->SelectEntry(table);
    g_messagesText->SetValue("Imported " + GroupedNumber(rows) + (rows == 1 ? " row" : " rows") + " into "
                             + table + " from " + name + ".");
    return true;
}
