#include "schema/tables_list.h"

#include "app/frame.h"
#include "app/ids.h"

dbTablesList::dbTablesList(wxWindow* parent)
    : wxListView(parent, ID_TABLES_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator,
                 "listctrl")
{
    InsertColumn(0, "Tables", wxLIST_FORMAT_CENTRE, 80);
    FillTablesList();
}

void dbTablesList::FillTablesList()
{
    SetColumnWidth(0, 200);
}

void RefreshAllPages(wxString) {}

void dbFrame::OnTableSelected(wxListEvent&) {}
