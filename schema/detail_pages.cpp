#include "schema/detail_pages.h"

dbFieldsGrid::dbFieldsGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id)
{
    CreateGrid(0, 0, wxGridSelectCells);
}
void dbFieldsGrid::LoadFields(wxString) {}
void dbFieldsGrid::ClearRows() {}

dbIndexesGrid::dbIndexesGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id)
{
    CreateGrid(0, 0, wxGridSelectCells);
}
void dbIndexesGrid::LoadIndexes(wxString) {}
void dbIndexesGrid::ClearRows() {}

dbTriggersGrid::dbTriggersGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id)
{
    CreateGrid(0, 0, wxGridSelectCells);
}
void dbTriggersGrid::LoadTriggers(wxString) {}
void dbTriggersGrid::ClearRows() {}

dbSchemaText::dbSchemaText(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY)
{
}
void dbSchemaText::LoadSchema(wxString) { SetValue(""); }
void dbSchemaText::ClearSchema() { SetValue(""); }
