// File > New DB and File > Open DB.
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "schema/tables_list.h"

bool dbFrame::OpenDatabase(const wxString& path)
{
    // The new connection is made before the old one is let go, so that a path
    // that cannot be opened leaves the current database as it was.
    dbConnection* connection = new dbConnection(path);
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
    SetTitle("Tabulon : " + g_dbPath->GetFullName());
    g_fileMenu->Enable(ID_EXECUTE, true);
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
