/*
 * Keeps the list of databases opened and brings files picked from the menu or dropped on a window
 * to dbFrame::OpenDatabase. BuildRecentFilesMenu creates g_recentFiles and SaveRecentFiles frees
 * it; outside that span the list is null and the functions using it do nothing. The drop targets
 * open nothing themselves but queue OpenDroppedFiles on the frame. Both ways in check the path
 * before they settle an open transaction, and open only if that succeeds.
 */
#include "app/recent_files.h"

#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"

wxFileHistory* g_recentFiles = nullptr;
const char kRecentFilesGroup[] = "/RecentFiles";

namespace {

// Matches the nine menu ids wxID_FILE1 to wxID_FILE9 that wxWidgets sets aside for a file history.
const size_t kRecentFiles = 9;

class dbDatabaseDropTarget : public wxFileDropTarget {
public:
    explicit dbDatabaseDropTarget(dbFrame* frame) : m_frame(frame) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        // Opening may ask about an open transaction: not while the drop is still going on.
        dbFrame* frame = m_frame;
        // The frame and the names are captured by value, because the call runs after this method
        // has returned and must not lean on the drop target.
        frame->CallAfter([frame, files] { frame->OpenDroppedFiles(files); });
        return !files.empty();
    }

private:
    dbFrame* m_frame;
};

// The SQL editor's own drop target takes text only, so a database file dropped on
// the editor was refused: this one opens it, as the rest of the window does, and
// hands dropped text to the editor as its own target did.
class dbEditorDropTarget : public wxDropTarget {
public:
    dbEditorDropTarget(dbFrame* frame, wxStyledTextCtrl* editor)
        : m_frame(frame), m_editor(editor), m_files(new wxFileDataObject), m_text(new wxTextDataObject)
    {
        wxDataObjectComposite* both = new wxDataObjectComposite;
        // True makes files the preferred format when a drag offers both.
        both->Add(m_files, true);
        both->Add(m_text);
        SetDataObject(both);
    }

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override
    {
        return OffersFiles() ? wxDragCopy : m_editor->DoDragEnter(x, y, def);
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override
    {
        return OffersFiles() ? wxDragCopy : m_editor->DoDragOver(x, y, def);
    }
    void OnLeave() override { m_editor->DoDragLeave(); }

    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override
    {
        // Fetches the dropped data into the composite; before this there is no received format to
        // ask for.
        if (!GetData())
            return wxDragNone;
        if (static_cast<wxDataObjectComposite*>(GetDataObject())->GetReceivedFormat() == wxDF_FILENAME) {
            dbFrame* frame = m_frame;
            const wxArrayString files = m_files->GetFilenames();
            frame->CallAfter([frame, files] { frame->OpenDroppedFiles(files); });
            return wxDragCopy;
        }
        return m_editor->DoDropText(x, y, m_text->GetText()) ? def : wxDragNone;
    }

private:
    // Asks what the drag offers, since during OnEnter and OnDragOver no data has been received
    // yet.
    bool OffersFiles() { return GetMatchingPair() == wxDF_FILENAME; }

    dbFrame* m_frame;
    wxStyledTextCtrl* m_editor;
    wxFileDataObject* m_files;  // owned by the composite
    wxTextDataObject* m_text;
};

} // namespace

wxMenu* BuildRecentFilesMenu(wxConfigBase& config)
{
    delete g_recentFiles;
    g_recentFiles = new wxFileHistory(kRecentFiles);
    // Load reads the keys of the group the configuration stands in.
    const wxString path = config.GetPath();
    // The path is put back after loading, so that later reads by relative key still find their
    // entries.
    config.SetPath(kRecentFilesGroup);
    g_recentFiles->Load(config);
    config.SetPath(path);
    // The database reopened at start is the one opened last.
    if (g_dbOpen && g_dbPath)
        AddRecentFile(g_dbPath->GetFullPath());
    wxMenu* menu = new wxMenu;
    // UseMenu only registers the menu. Entries already in the list need AddFilesToMenu; later ones
    // are put in by the history itself.
    g_recentFiles->UseMenu(menu);
    g_recentFiles->AddFilesToMenu();
    return menu;
}

void AddRecentFile(const wxString& path)
{
    // Stored as an absolute path, so that the entry still works from another working folder. A
    // path already listed moves to the front instead of appearing twice.
    if (g_recentFiles)
        g_recentFiles->AddFileToHistory(wxFileName(path).GetAbsolutePath());
}

void SaveRecentFiles(wxConfigBase& config)
{
    if (!g_recentFiles)
        return;
    const wxString path = config.GetPath();
    // Starts from an empty group, so that no entry of an earlier save stays behind.
    config.DeleteGroup(kRecentFilesGroup);
    config.SetPath(kRecentFilesGroup);
    g_recentFiles->Save(config);
    config.SetPath(path);
    delete g_recentFiles;
    // Makes a later AddRecentFile do nothing instead of using the freed list.
    g_recentFiles = nullptr;
}

void AcceptDroppedDatabases(dbFrame* frame, wxWindow* window)
{
    window->SetDropTarget(new dbDatabaseDropTarget(frame));
}

void AcceptDroppedDatabasesAndText(dbFrame* frame, wxStyledTextCtrl* editor)
{
    editor->SetDropTarget(new dbEditorDropTarget(frame, editor));
}

bool dbFrame::OpenRecentFile(size_t index)
{
    if (!g_recentFiles || index >= g_recentFiles->GetCount())
        return false;
    // Copied before the entry can be removed, as the message below still names it.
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
    // Only the first file dropped is looked at; the others are ignored.
    if (wxDirExists(files[0])) {
        g_messagesText->SetValue("Error: " + files[0] + " is a folder, not a database file");
        return false;
    }
    return SettleTransaction(true) && OpenDatabase(files[0]);
}

void dbFrame::OnRecentFile(wxCommandEvent& event)
{
    // The ids are consecutive, so wxID_FILE1 gives index 0 and wxID_FILE3 index 2; OpenRecentFile
    // checks the range.
    OpenRecentFile(size_t(event.GetId() - wxID_FILE1));
}
