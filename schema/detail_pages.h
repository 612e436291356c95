// The Fields, Indexes, Triggers and Schema pages: what the selected table is made of.
#pragma once

#include <wx/textctrl.h>

#include "grid/grid.h"

// One row per column of the table: name, declared type, whether it may hold
// NULL, default value. Read-only.
class dbFieldsGrid : public dbGrid {
public:
    dbFieldsGrid(wxWindow* parent, wxWindowID id);
    void LoadFields(wxString name);
    void ClearRows();

private:
    wxDECLARE_EVENT_TABLE();
};

// Name and CREATE text of each index on the table, sorted by name.
class dbIndexesGrid : public dbGrid {
public:
    dbIndexesGrid(wxWindow* parent, wxWindowID id);
    void LoadIndexes(wxString name);
    void ClearRows();

private:
    wxDECLARE_EVENT_TABLE();
};

// Name and CREATE text of each trigger on the table, sorted by name.
class dbTriggersGrid : public dbGrid {
public:
    dbTriggersGrid(wxWindow* parent, wxWindowID id);
    void LoadTriggers(wxString name);
    void ClearRows();

private:
    wxDECLARE_EVENT_TABLE();
};

// The CREATE text of the table or view, on one line.
class dbSchemaText : public wxTextCtrl {
public:
    dbSchemaText(wxWindow* parent, wxWindowID id);
    void LoadSchema(wxString name);
    void ClearSchema();
};
