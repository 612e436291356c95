// The list of tables and views in the left pane, with its Delete and Vacuum commands.
#pragma once

#include <chrono>
#include <vector>
#include <wx/listctrl.h>

class dbTablesList : public wxListView {
public:
    explicit dbTablesList(wxWindow* parent);

    // Reloads the entries from the open database, sorted by name; views in blue.
    // Each entry shows its name as the grid shows values (a line break as a mark,
    // bytes that are not UTF-8 as the Latin-1 characters they spell); the commands
    // use the name exactly as stored.
    void FillTablesList();

    // The name of the entry at item exactly as the file holds it.
    wxString EntryName(long item) const;

    // Selects the entry called name (which selects it as a click does); false
    // when there is none.
    bool SelectEntry(const wxString& name);

    // The entry whose label holds point (client coordinates), or -1.
    long EntryAt(const wxPoint& point) const;

    // From the mouse, the menu for the entry under the pointer; from the keyboard
    // (Shift+F10, the Menu key), for the entry selected.
    void OnContextMenu(wxContextMenuEvent& event);
    // The pop-up menu, when point (client coordinates) lies on an entry's label. Its
    // commands act on what the user pointed at: the selection when the entry is in
    // it, that entry alone (which becomes the selection) when it is not. The chosen
    // command runs once the menu has closed.
    void ShowContextMenu(const wxPoint& point);
    // Drops the tables and views the menu was opened for (the selected ones when the
    // command comes from elsewhere), each by its own statement, once the user has
    // confirmed it.
    void OnDelete(wxCommandEvent& event);
    void OnVacuum(wxCommandEvent& event);
    // Every row of the entry the menu was opened on, to a CSV or JSON file.
    void OnExport(wxCommandEvent& event);

private:
    struct Entry {
        wxString m_name;
        bool m_table = true;  // false for a view
    };

    // A click on the entry already shown loads it again (with the row limit now typed).
    void OnMouseDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    std::vector<Entry> SelectedEntries() const;

    std::vector<Entry> m_entries;       // in the order of the list
    std::vector<Entry> m_menuEntries;   // what the menu's commands act on; none: the selection
    wxString m_pointedEntry;            // the entry the menu was opened on
    bool m_menuOpen = false;
    std::chrono::steady_clock::time_point m_menuClosed;

    wxDECLARE_EVENT_TABLE();
};

// Reloads the five detail pages for the table or view name ("" empties them).
void RefreshAllPages(wxString name);
