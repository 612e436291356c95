#include "app/recent_files.h"

#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"

wxFileHistory* g_recentFiles = nullptr;
const char kRecentFilesGroup[] = "/RecentFiles";

namespace {

const size_t kRecentFiles = 9;

class dbDatabaseDropTarget : public wxFileDropTarget {
public:
    explicit dbDatabaseDropTarget(dbFrame* frame) : m_frame(frame) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        // Opening may ask about an open transaction: not while the drop is still going on.
        dbFrame* frame = m_frame;
        frame->CallAfter([frame, files] { frame->OpenDroppedFiles(files); });
        return !files.empty();
    }

private:
    dbFrame* m_frame;
};

} // namespace

wxMenu* BuildRecentFilesMenu(wxConfigBase& config)
{
    delete g_recentFiles;
    g_recentFiles = new wxFileHistory(kRecentFiles);
    // Load reads the keys of the group the configuration stands in.
    const wxString path = config.GetPath();
    config.SetPath(kRecentFilesGroup);
    g_recentFiles->Load(config);
    config.SetPath(path);
    // The database reopened at start is the one opened last.
    if (g_dbOpen && g_dbPath)
        AddRecentFile(g_dbPath->GetFullPath());
    wxMenu* menu = new wxMenu;
    g_recentFiles->UseMenu(menu);
    g_recentFiles->AddFilesToMenu();
    return menu;
}

void AddRecentFile(const wxString& path)
{
    if (g_recentFiles)
        g_recentFiles->AddFileToHistory(wxFileName(path).GetAbsolutePath());
}

void SaveRecentFiles(wxConfigBase& config)
{
    if (!g_recentFiles)
        return;
    const wxString path = config.GetPath();
    config.DeleteGroup(kRecentFilesGroup);
    config.SetPath(kRecentFilesGroup);
    g_recentFiles->Save(config);
    config.SetPath(path);
    delete g_recentFiles;
    g_recentFiles = nullptr;
}

void AcceptDroppedDatabases(dbFrame* frame, wxWindow* window)
{
    window->SetDropTarget(new dbDatabaseDropTarget(frame));
}

bool dbFrame::OpenRecentFile(size_t index)
{
    if (!g_recentFiles || index >= g_recentFiles->GetCount())
        return false;
    const wxString path = g_recentFiles->GetHistoryFile(index);
    if (!wxFileExists(path)) {
        g_recentFiles->RemoveFileFromHistory(index);
        g_messagesText->SetValue("Error: " + path + " no longer exists; it was taken off the recent files.");
        return false;
    }
    return SettleTransaction(true) && OpenDatabase(path);
}

bool dbFrame::OpenDroppedFiles(const wxArrayString& files)
{
    if (files.empty())
        return false;
    if (wxDirExists(files[0])) {
        g_messagesText->SetValue("Error: " + files[0] + " is a folder, not a database file");
        return false;
    }
    return SettleTransaction(true) && OpenDatabase(files[0]);
}

void dbFrame::OnRecentFile(wxCommandEvent& event)
{
    OpenRecentFile(size_t(event.GetId() - wxID_FILE1));
}
