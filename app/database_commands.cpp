// File > New DB and File > Open DB, the title that names the database, and the
// question about an open transaction before the database is let go.
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "app/command_run.h"
#include "app/database_open.h"
#include "app/file_tools.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "app/recent_files.h"
#include "app/window_title.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "grid/undo_history.h"
#include "schema/tables_list.h"

namespace {

// Whether the user wants a file that failed to open on its content read for rescue.
bool AskToRescue(wxWindow* parent, const wxString& path, const wxString& error)
{
    wxMessageDialog ask(parent,
                        wxFileName(path).GetFullName() + " cannot be opened: " + error
                            + "\n\nOpen it for rescue? Every table and row that can still be read is kept, and the "
                              "Messages page lists what is lost. The file is read-only then: neither it nor its "
                              "journal is written.",
                        "Damaged database", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    // The labels replace Yes and No but the answers keep their identifiers, so a rescue is still
    // wxID_YES; wxNO_DEFAULT makes Cancel the default button.
    ask.SetYesNoLabels("Open for &Rescue", "&Cancel");
    return ask.ShowModal() == wxID_YES;
}

} // namespace

bool dbFrame::OpenDatabase(const wxString& path)
{
    // The new connection is made before the old one is let go, so that a path
    // that cannot be opened leaves the current database as it was.
    dbConnection* connection = new dbConnection("");
    dbOpenOutcome outcome = OpenShowingProgress(*connection, path, false, this);
    if (outcome == dbOpenOutcome::Failed && connection->FailedOnDamage()
        && AskToRescue(this, path, connection->GetError()))
        outcome = OpenShowingProgress(*connection, path, true, this);
    connection->SetEncoding(g_encoding);
    if (outcome != dbOpenOutcome::Opened) {
        g_messagesText->SetValue(outcome == dbOpenOutcome::Cancelled
                                     ? OpenCancelledMessage(path, g_dbOpen ? g_dbPath->GetFullName() : wxString())
                                     : "Error: " + connection->GetError());
        delete connection;
        return false;
    }
    delete g_dbPath;
    g_dbPath = new wxFileName(path);
    g_dataGrid->StopCounting();
    delete g_connection;
    g_connection = connection;
    g_dbOpen = true;
    g_undoHistory.Clear();
    AddRecentFile(path);
    UpdateTitle();
    EnableDatabaseCommands(true);
    g_executeButton->Enable(true);
    g_tablesList->FillTablesList();
    g_tableName = "";
    RefreshAllPages(g_tableName);
    // The report is of the file just opened: why it is read-only, what was rolled back.
    g_messagesText->SetValue(connection->GetWarnings());
    return true;
}

void dbFrame::UpdateTitle()
{
    if (g_dbOpen && g_dbPath)
        SetTitle(WindowTitle(g_dbPath->GetFullName(),
                             g_encoding.IsDefault() ? wxString() : dbText(g_encoding.Name()), g_connection->IsReadOnly(),
                             g_connection->InTransaction(),
                             g_connection->IsRescued()));
}

bool dbFrame::SettleTransaction(bool canCancel)
{
    if (!g_dbOpen || !g_connection->InTransaction())
        return true;
    // When the user may stay, staying is the default: it loses nothing.
    wxMessageDialog ask(this,
                        "A transaction is open: its changes are not in the file yet.\n"
                        "Commit them, or roll them back?",
                        "Transaction open",
                        wxYES_NO | (canCancel ? wxCANCEL | wxCANCEL_DEFAULT : 0) | wxICON_QUESTION);
    if (canCancel)
        ask.SetYesNoCancelLabels("&Commit", "&Roll back", "C&ancel");
    else
        ask.SetYesNoLabels("&Commit", "&Roll back");
    const int answer = ask.ShowModal();
    if (answer != wxID_YES && answer != wxID_NO)
        return false;
    dbCommandRun run(dbCommand::Other, false);
    dbResult result(g_connection);
    const bool done = result.Query(answer == wxID_YES ? "COMMIT" : "ROLLBACK");
    UpdateTitle();
    if (!done) {
        g_messagesText->SetValue("Error: " + result.GetError());
        return !canCancel;
    }
    return true;
}

// The open transaction is settled before the file is chosen: the question is about the
// database shown, and a user who stays has not picked a file in vain.
void dbFrame::OnNewDatabase(wxCommandEvent&)
{
    if (!SettleTransaction(true))
        return;
    wxFileDialog dialog(this, "Create new database", "", "mydb.db", "All files (*.*)|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        OpenDatabase(dialog.GetPath());
}

void dbFrame::OnOpenDatabase(wxCommandEvent&)
{
    if (!SettleTransaction(true))
        return;
    wxFileDialog dialog(this, "Open database", "", "", "All files (*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK)
        OpenDatabase(dialog.GetPath());
}
