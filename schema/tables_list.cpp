#include "schema/tables_list.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "schema/detail_pages.h"

namespace {

// Item data of an entry.
const long kView = 0;
const long kTable = 1;

} // namespace

wxBEGIN_EVENT_TABLE(dbTablesList, wxListView)
    EVT_CONTEXT_MENU(dbTablesList::OnContextMenu)
    EVT_MENU(ID_POPUP_DELETE, dbTablesList::OnDelete)
    EVT_MENU(ID_POPUP_VACUUM, dbTablesList::OnVacuum)
wxEND_EVENT_TABLE()

dbTablesList::dbTablesList(wxWindow* parent)
    : wxListView(parent, ID_TABLES_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator,
                 "listctrl")
{
    InsertColumn(0, "Tables", wxLIST_FORMAT_CENTRE, 80);
    FillTablesList();
}

void dbTablesList::FillTablesList()
{
    if (g_dbOpen) {
        dbResult result(g_connection);
        result.Query("SELECT name,type FROM sqlite_master WHERE type='view' OR type='table' ORDER BY name");
        DeleteAllItems();
        for (int i = 0; i < result.GetRowCount() && result.GetColumnCount() == 2; ++i) {
            InsertItem(i, dbText(result.GetCell(i, 0)));
            const char* type = result.GetCell(i, 1);
            if (!type || wxStrcmp(type, "view") != 0) {
                SetItemData(i, kTable);
            } else {
                SetItemTextColour(i, *wxBLUE);
                SetItemData(i, kView);
            }
        }
    }
    SetColumnWidth(0, 200);
}

void RefreshAllPages(wxString name)
{
    // The data page first: reading a view lets its columns be known to the Fields page.
    g_dataGrid->LoadTable(name);
    g_fieldsGrid->LoadFields(name);
    g_indexesGrid->LoadIndexes(name);
    g_triggersGrid->LoadTriggers(name);
    g_schemaText->LoadSchema(name);
}

void dbFrame::OnTableSelected(wxListEvent& event)
{
    g_tableName = g_tablesList->GetItemText(event.GetIndex());
    RefreshAllPages(g_tableName);
}

void dbTablesList::OnContextMenu(wxContextMenuEvent& event)
{
    ShowContextMenu(ScreenToClient(event.GetPosition()));
}

void dbTablesList::ShowContextMenu(const wxPoint& point)
{
    int flags = 0;
    if (HitTest(point, flags) == wxNOT_FOUND || !(flags & wxLIST_HITTEST_ONITEMLABEL))
        return;
    wxMenu menu;
    menu.Append(ID_POPUP_DELETE, "Delete", "");
    menu.Append(ID_POPUP_VACUUM, "Vacuum", "");
    PopupMenu(&menu, point);
}

void dbTablesList::OnDelete(wxCommandEvent&)
{
    wxString message;
    for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        const wxString name = GetItemText(item);
        const bool table = GetItemData(item) == kTable;
        dbResult result(g_connection);
        if (!result.Query((table ? "DROP TABLE " : "DROP VIEW ") + QuoteSqlName(name)))
            message += "Error: " + result.GetError() + ". ";
        else
            message += (table ? "Table '" : "View '") + name + "' has been deleted. ";
    }
    g_messagesText->SetValue(message);
    FillTablesList();
    g_tableName = "";
    RefreshAllPages(g_tableName);
}

void dbTablesList::OnVacuum(wxCommandEvent&)
{
    dbResult result(g_connection);
    if (!result.Query("vacuum;"))
        g_messagesText->SetValue("Error: " + result.GetError() + " , ");
    else
        g_messagesText->SetValue("Database has been cleaned up.");
}
