// The Fields, Indexes, Triggers and Schema pages.
#pragma once

#include <wx/textctrl.h>

#include "grid/grid.h"

class dbFieldsGrid : public dbGrid {
public:
    dbFieldsGrid(wxWindow* parent, wxWindowID id);
    void LoadFields(wxString name);
    void ClearRows();
};

class dbIndexesGrid : public dbGrid {
public:
    dbIndexesGrid(wxWindow* parent, wxWindowID id);
    void LoadIndexes(wxString name);
    void ClearRows();
};

class dbTriggersGrid : public dbGrid {
public:
    dbTriggersGrid(wxWindow* parent, wxWindowID id);
    void LoadTriggers(wxString name);
    void ClearRows();
};

class dbSchemaText : public wxTextCtrl {
public:
    dbSchemaText(wxWindow* parent, wxWindowID id);
    void LoadSchema(wxString name);
    void ClearSchema();
};
