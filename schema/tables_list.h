// The list of tables and views in the left pane.
#pragma once

#include <wx/listctrl.h>

class dbTablesList : public wxListView {
public:
    explicit dbTablesList(wxWindow* parent);

    // Reloads the entries from the open database.
    void FillTablesList();
};

// Reloads the five detail pages for the table or view name ("" empties them).
void RefreshAllPages(wxString name);
