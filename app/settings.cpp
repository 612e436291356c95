// The "prefs" and "history" settings files: read while the main window is built,
// written when it is destroyed.
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include "app/colour_slots.h"
#include "app/database_open.h"
#include "app/frame.h"
#include "app/recent_files.h"
#include "app/globals.h"
#include "app/settings_rules.h"
#include "db/connection.h"
#include "schema/tables_list.h"

// Creates g_prefsConfig, which LoadPreferences and SaveSettings use, so it has to run before them.
// The result is the sash position for the caller, 100 when none is stored.
int dbFrame::ReadStartupSettings()
{
    g_prefsConfig = NewSettingsFile("prefs");

    const dbWindowSettings window = ReadWindowSettings(*g_prefsConfig);
    // The flag makes a stored coordinate of -1 count as a real position instead of "leave as it
    // is".
    if (window.m_hasGeometry)
        SetSize(window.m_geometry, wxSIZE_ALLOW_MINUS_ONE);

    wxString path;
    if (g_prefsConfig->Read("db", &path)) {
        delete g_dbPath;
        // Set even if the file is gone or fails to open, so g_dbPath alone does not mean a
        // database is open; g_dbOpen does.
        g_dbPath = new wxFileName(path);
        if (wxFileExists(path) && !wxDirExists(path)) {
            // Kept local until the open succeeds, so that g_connection never points to a
            // connection that failed or was cancelled.
            dbConnection* connection = new dbConnection("");
            const dbOpenOutcome outcome = OpenShowingProgress(*connection, path, false, this);
            // The Messages page does not exist yet: what the open has to say is
            // shown once the window is built.
            const wxString message = outcome == dbOpenOutcome::Opened ? connection->GetWarnings()
                : outcome == dbOpenOutcome::Cancelled   ? OpenCancelledMessage(path, wxString())
                                                        : "Error: " + connection->GetError();
            if (outcome == dbOpenOutcome::Opened) {
                g_connection = connection;
                g_dbOpen = true;
                UpdateTitle();
            } else {
                delete connection;
            }
            if (!message.empty())
                CallAfter([message] { g_messagesText->SetValue(message); });
        }
    }
    return window.m_sash;
}

void dbFrame::LoadPreferences()
{
    // A missing or malformed "max" leaves g_maxRows at the value it already had.
    ReadWholeNumber(*g_prefsConfig, "max", g_maxRows);
    g_maxRowsText->SetValue(wxString::Format("%d", g_maxRows));

    SetSlotColour(1, ReadSlotColour(*g_prefsConfig, 1));
    SetSlotColour(2, ReadSlotColour(*g_prefsConfig, 2));
    g_tableName = "";
    RefreshAllPages(g_tableName);
    for (int slot = 3; slot <= kColourSlotCount; ++slot)
        SetSlotColour(slot, ReadSlotColour(*g_prefsConfig, slot));
}

void dbFrame::LoadHistory()
{
    g_historyConfig = NewSettingsFile("history");
    g_history = ReadHistory(*g_historyConfig);
    g_historyList->Set(g_history);
}

void dbFrame::SaveSettings()
{
    const wxRect geometry(GetPosition(), GetSize());

    WriteHistory(*g_historyConfig, g_history);
    // Deleting the object writes the file, so the history must be in it by now.
    delete g_historyConfig;
    g_historyConfig = nullptr;

    WriteWindowSettings(*g_prefsConfig, geometry, g_splitter->GetSashPosition());
    // Without an open database "db" keeps what was read at start.
    if (g_dbOpen) {
        // The open flag and the pointer are cleared along with the connection, so that code
        // running later in the shutdown does not take it for usable.
        delete g_connection;
        g_connection = nullptr;
        g_dbOpen = false;
        g_prefsConfig->Write("db", g_dbPath->GetFullPath());
    }
    SavePreferences();
    // Needs g_prefsConfig, so it comes before the delete below, which writes the file with
    // everything put into it above.
    SaveRecentFiles(*g_prefsConfig);
    delete g_prefsConfig;
    g_prefsConfig = nullptr;
}

void dbFrame::SavePreferences()
{
    g_prefsConfig->Write("max", static_cast<long>(g_maxRows));
    // Saves the colours now in use, defaults included, so after one run every slot has a stored
    // value.
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        WriteSlotColour(*g_prefsConfig, slot, GetSlotColour(slot));
}
