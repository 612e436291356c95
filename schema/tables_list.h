// The list of tables and views in the left pane, with its Delete and Vacuum commands.
#pragma once

#include <wx/listctrl.h>

class dbTablesList : public wxListView {
public:
    explicit dbTablesList(wxWindow* parent);

    // Reloads the entries from the open database, sorted by name; views in blue.
    void FillTablesList();

    // Selects the entry called name (which selects it as a click does); false
    // when there is none.
    bool SelectEntry(const wxString& name);

    // The entry whose label holds point (client coordinates), or -1.
    long EntryAt(const wxPoint& point) const;

    // From the mouse, the menu for the entry under the pointer; from the keyboard
    // (Shift+F10, the Menu key), for the entry selected.
    void OnContextMenu(wxContextMenuEvent& event);
    // The pop-up menu, when point (client coordinates) lies on an entry's label.
    void ShowContextMenu(const wxPoint& point);
    // Drops every selected table and view, each by its own statement.
    void OnDelete(wxCommandEvent& event);
    void OnVacuum(wxCommandEvent& event);
    // Every row of the entry the menu was opened on, to a CSV or JSON file.
    void OnExport(wxCommandEvent& event);

private:
    // A click on the entry already shown loads it again (with the row limit now typed).
    void OnMouseDown(wxMouseEvent& event);

    wxString m_exportEntry;

    wxDECLARE_EVENT_TABLE();
};

// Reloads the five detail pages for the table or view name ("" empties them).
void RefreshAllPages(wxString name);
