// File > New DB and File > Open DB.
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "app/file_tools.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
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
    ask.SetYesNoLabels("Open for &Rescue", "&Cancel");
    return ask.ShowModal() == wxID_YES;
}

} // namespace

bool dbFrame::OpenDatabase(const wxString& path)
{
    // The new connection is made before the old one is let go, so that a path
    // that cannot be opened leaves the current database as it was.
    dbConnection* connection = new dbConnection(path);
    if (!connection->IsOpen() && connection->FailedOnDamage() && AskToRescue(this, path, connection->GetError()))
        connection->Open(path, false, true);
    connection->SetEncoding(g_encoding);
    if (!connection->IsOpen()) {
        g_messagesText->SetValue("Error: " + connection->GetError());
        delete connection;
        return false;
    }
    delete g_dbPath;
    g_dbPath = new wxFileName(path);
    delete g_connection;
    g_connection = connection;
    g_dbOpen = true;
    SetTitle("Tabulon : " + g_dbPath->GetFullName() + (connection->IsRescued() ? " (rescue, read-only)" : ""));
    EnableDatabaseCommands(true);
    g_executeButton->Enable(true);
    g_tablesList->FillTablesList();
    g_tableName = "";
    RefreshAllPages(g_tableName);
    g_messagesText->SetValue(connection->GetWarnings());
    return true;
}

void dbFrame::OnNewDatabase(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Create new database", "", "mydb.db", "All files (*.*)|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        OpenDatabase(dialog.GetPath());
}

void dbFrame::OnOpenDatabase(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Open database", "", "", "All files (*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK)
        OpenDatabase(dialog.GetPath());
}
