/*
 * Asks for a file and format, then writes the rows from a worker thread while the window's thread
 * shows progress. OnExport takes the grid's current view and passes its SQL to AskAndExport, which
 * settles path and type and calls ExportWithProgress. The two threads meet in the dbExportProgress
 * object, read for the row counts and written to cancel, and in the flag done. The background row
 * count is stopped before the worker starts and resumed after it has ended.
 */
#include "app/export_commands.h"

#include <atomic>
#include <thread>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/command_run.h"
#include "app/frame.h"
#include "app/globals.h"
#include "grid/data_grid.h"
#include "grid/row_count_text.h"

namespace {

// An export that ends sooner shows no progress dialog.
const int kQuietMilliseconds = 300;
const int kPollMilliseconds = 50;
const int kProgressRange = 1000;

struct FileType {
    const char* m_wildcard;
    const char* m_extension;
    dbExportFormat m_format;
};

// The order matters: the dialog's filter index picks the entry, and for a typed ending the first
// entry that has it wins.
const FileType kFileTypes[] = {
    {"CSV, values separated by commas (*.csv)|*.csv", "csv", {OutputMode::Csv, ','}},
    {"CSV, values separated by semicolons (*.csv)|*.csv", "csv", {OutputMode::Csv, ';'}},
    {"CSV, values separated by tabs (*.tsv)|*.tsv", "tsv", {OutputMode::Csv, '\t'}},
    {"JSON (*.json)|*.json", "json", {OutputMode::Json, ','}},
};

wxString ProgressText(long long rows)
{
    return GroupedNumber(rows) + (rows == 1 ? " row written" : " rows written");
}

} // namespace

void AskAndExport(wxWindow* parent, const wxString& sql, const wxString& countSql, const wxString& suggestedName)
{
    wxString wildcard;
    for (const FileType& type : kFileTypes)
        wildcard += (wildcard.empty() ? "" : "|") + wxString(type.m_wildcard);
    wxFileDialog dialog(parent, "Export", "", suggestedName + ".csv", wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const int index = dialog.GetFilterIndex();
    // An index outside the table falls back to the first type, CSV with commas.
    const FileType* type = &kFileTypes[index >= 0 && index < int(WXSIZEOF(kFileTypes)) ? index : 0];
    // A name typed with the ending of another type asks for that type; one without
    // an ending gets the chosen type's, and one with an ending of its own keeps it.
    wxFileName path(dialog.GetPath());
    if (!path.GetExt().IsSameAs(type->m_extension, false))
        for (const FileType& known : kFileTypes)
            if (path.GetExt().IsSameAs(known.m_extension, false)) {
                // With the tab type chosen, "a.json" becomes JSON and "a.csv" takes the comma
                // entry. With the semicolon type, "a.csv" already matches and stays with
                // semicolons.
                type = &known;
                break;
            }
    if (!path.HasExt())
        path.SetExt(type->m_extension);
    ExportWithProgress(parent, sql, countSql, path.GetFullPath(), type->m_format);
}

bool ExportWithProgress(wxWindow* parent, const wxString& sql, const wxString& countSql, const wxString& path,
                        const dbExportFormat& format)
{
    // Tested before run is made, since run itself raises the count that IsCommandRunning reads.
    if (!g_dbOpen || IsCommandRunning())
        return false;
    dbCommandRun run;
    // A count in the background would only wait for the export.
    g_dataGrid->StopCounting();
    dbExportProgress progress;
    wxString error;
    bool exported = false;
    std::atomic<bool> done{false};
    // Captures by reference, so the locals above must outlive the thread; the join below sees to
    // that. done is set last, after the result is stored.
    std::thread worker([&]() {
        exported = ExportRows(g_connection, sql, countSql, path, format, progress, error);
        done = true;
    });
    // At most six sleeps of 50 ms, fewer when the worker ends first.
    for (int waited = 0; !done && waited < kQuietMilliseconds; waited += kPollMilliseconds)
        wxMilliSleep(kPollMilliseconds);
    if (!done) {
        wxProgressDialog dialog("Export", "Exporting to " + path, kProgressRange, parent,
                                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
        while (!done) {
            const long long total = progress.m_total;
            const long long rows = progress.m_rows;
            // 300 rows of 1200 give 300 * 1000 / 1200 = 250. The cap of 999 keeps the dialog from
            // reaching its maximum, where it would hide itself while rows are still being written.
            // With no total yet the bar only pulses.
            const bool goOn = total > 0 ? dialog.Update(int(std::min<long long>(rows * kProgressRange / total,
                                                                                 kProgressRange - 1)),
                                                        ProgressText(rows))
                                        : dialog.Pulse(ProgressText(rows));
            // Only asks the worker to stop; the loop goes on until done is set.
            if (!goOn)
                progress.m_cancel = true;
            wxMilliSleep(kPollMilliseconds);
        }
    }
    // exported and error are plain variables the worker writes, so they are read only after the
    // join.
    worker.join();
    g_dataGrid->ResumeCounting();
    if (exported)
        g_messagesText->SetValue("Exported " + GroupedNumber(progress.m_rows) + (progress.m_rows == 1 ? " row" : " rows")
                                 + " to " + path + ".");
    else if (progress.m_cancel)
        g_messagesText->SetValue("Export cancelled: " + path + " was not written.");
    else
        g_messagesText->SetValue("Error: " + error + " , " + path + " was not written.");
    return exported;
}

void dbFrame::OnExport(wxCommandEvent&)
{
    if (!g_dbOpen || g_dataGrid->GetNumberCols() == 0) {
        g_messagesText->SetValue("Error: the Data page shows no rows to export");
        return;
    }
    const dbDataView view = g_dataGrid->CurrentView();
    // A query's rows get no counting SQL, and "query" serves as the suggested file name.
    AskAndExport(this, ExportSql(view), view.IsTable() ? CountSql(view) : wxString(),
                 view.IsTable() ? view.m_table : wxString("query"));
}
