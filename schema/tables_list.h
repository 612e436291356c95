// The list of tables and views in the left pane, with its Delete and Vacuum commands.
#pragma once

#include <wx/listctrl.h>

class dbTablesList : public wxListView {
public:
    explicit dbTablesList(wxWindow* parent);

    // Reloads the entries from the open database, sorted by name; views in blue.
    void FillTablesList();

    void OnContextMenu(wxContextMenuEvent& event);
    // The pop-up menu, when point (client coordinates) lies on an entry's label.
    void ShowContextMenu(const wxPoint& point);
    // Drops every selected table and view, each by its own statement.
    void OnDelete(wxCommandEvent& event);
    void OnVacuum(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

// Reloads the five detail pages for the table or view name ("" empties them).
void RefreshAllPages(wxString name);
