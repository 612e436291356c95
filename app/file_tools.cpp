#include "app/file_tools.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/file_check.h"
#include "db/text.h"

void EnableDatabaseCommands(bool open)
{
    for (int id : {ID_EXECUTE, ID_CHECK_INTEGRITY})
        g_fileMenu->Enable(id, open);
}

void dbFrame::CheckIntegrity()
{
    if (!g_dbOpen)
        return;
    std::vector<std::string> rows, notes;
    std::string error;
    if (!CheckDatabaseFile(dbBytes(g_dbPath->GetFullPath()), rows, notes, error)) {
        g_messagesText->SetValue("Error: " + dbText(error));
        return;
    }
    wxString text = "Integrity check of " + g_dbPath->GetFullName() + ":\n";
    for (const std::string& row : rows)
        text += dbText(row) + "\n";
    for (const std::string& note : notes)
        text += dbText(note) + "\n";
    g_messagesText->SetValue(text);
}

void dbFrame::OnCheckIntegrity(wxCommandEvent&)
{
    CheckIntegrity();
}
