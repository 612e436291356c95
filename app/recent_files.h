// File > Open Recent: the last databases opened, kept in "prefs" under a group of
// their own; and databases dropped onto the window.
#pragma once

#include <wx/string.h>

class dbFrame;
class wxConfigBase;
class wxFileHistory;
class wxMenu;
class wxStyledTextCtrl;
class wxWindow;

// The recent databases, most recent first, nine at most.
extern wxFileHistory* g_recentFiles;

// Where "prefs" keeps them.
extern const char kRecentFilesGroup[];

// Makes g_recentFiles from config (the database open at start first) and the
// submenu that shows them.
wxMenu* BuildRecentFilesMenu(wxConfigBase& config);
// Puts the database at path first.
void AddRecentFile(const wxString& path);
// Writes them into config, and lets them go with their submenu.
void SaveRecentFiles(wxConfigBase& config);

// Lets database files be dropped onto window: frame opens the first one dropped.
void AcceptDroppedDatabases(dbFrame* frame, wxWindow* window);
// The same for a text editor, which takes dropped text as well.
void AcceptDroppedDatabasesAndText(dbFrame* frame, wxStyledTextCtrl* editor);
