#include "schema/tables_list.h"

#include <algorithm>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/command_run.h"
#include "app/export_commands.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/schema_names.h"
#include "grid/data_grid.h"
#include "grid/data_query.h"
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
    EVT_MENU(ID_POPUP_EXPORT, dbTablesList::OnExport)
wxEND_EVENT_TABLE()

dbTablesList::dbTablesList(wxWindow* parent)
    : wxListView(parent, ID_TABLES_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator,
                 "listctrl")
{
    InsertColumn(0, "Tables", wxLIST_FORMAT_CENTRE, 80);
    FillTablesList();
    // The clicks land on the list's own windows (its entries, its heading).
    Bind(wxEVT_LEFT_DOWN, &dbTablesList::OnMouseDown, this);
    for (wxWindow* part : GetChildren())
        part->Bind(wxEVT_LEFT_DOWN, &dbTablesList::OnMouseDown, this);
}

bool dbTablesList::SelectEntry(const wxString& name)
{
    const long item = name.empty() ? -1 : FindItem(-1, name);
    if (item < 0)
        return false;
    Select(item);
    Focus(item);
    return true;
}

long dbTablesList::EntryAt(const wxPoint& point) const
{
    // The entries' own rectangles, not HitTest: the list's hit test takes its
    // point below the heading, so on this list it lands one entry too low.
    const long first = std::max(GetTopItem(), 0L);
    const long last = std::min(static_cast<long>(GetItemCount()), first + GetCountPerPage() + 2);
    for (long item = first; item < last; ++item) {
        wxRect label;
        if (GetItemRect(item, label, wxLIST_RECT_LABEL) && label.Contains(point))
            return item;
    }
    return -1;
}

void dbTablesList::OnMouseDown(wxMouseEvent& event)
{
    event.Skip();
    wxWindow* part = static_cast<wxWindow*>(event.GetEventObject());
    const long item = EntryAt(ScreenToClient(part->ClientToScreen(event.GetPosition())));
    const bool plainClick = !event.ControlDown() && !event.ShiftDown();
    if (item < 0 || !plainClick || GetSelectedItemCount() != 1 || !IsSelected(item)
        || GetItemText(item) != g_tableName)
        return;
    CallAfter([] { RefreshAllPages(g_tableName); });
}

void dbTablesList::FillTablesList()
{
    if (g_dbOpen) {
        DeleteAllItems();
        long item = 0;
        for (const dbSchemaName& entry : ReadSchemaNames(g_connection)) {
            InsertItem(item, entry.m_name);
            if (entry.m_isView) {
                SetItemTextColour(item, *wxBLUE);
                SetItemData(item, kView);
            } else {
                SetItemData(item, kTable);
            }
            ++item;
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
    if (event.GetPosition() != wxDefaultPosition) {
        ShowContextMenu(ScreenToClient(event.GetPosition()));
        return;
    }
    // From the keyboard: below the entry that has the focus, or the first one selected.
    long item = GetFocusedItem();
    if (item < 0 || !IsSelected(item))
        item = GetFirstSelected();
    wxRect label;
    if (item >= 0 && GetItemRect(item, label, wxLIST_RECT_LABEL))
        ShowContextMenu(label.GetPosition() + wxPoint(label.width / 2, label.height / 2));
}

void dbTablesList::ShowContextMenu(const wxPoint& point)
{
    const long item = EntryAt(point);
    if (item < 0)
        return;
    // The commands act on the selection: an entry right-clicked outside it becomes
    // the selection, as this list does not do so itself.
    if (!IsSelected(item)) {
        for (long other = GetFirstSelected(); other >= 0; other = GetNextSelected(other))
            Select(other, false);
        Select(item);
        Focus(item);
    }
    wxMenu menu;
    menu.Append(ID_POPUP_DELETE, "Delete", "");
    menu.Append(ID_POPUP_VACUUM, "Vacuum", "");
    menu.Append(ID_POPUP_EXPORT, "Export...", "");
    m_exportEntry = GetItemText(item);
    PopupMenu(&menu, point);
}

void dbTablesList::OnDelete(wxCommandEvent&)
{
    dbCommandRun run;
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
    dbCommandRun run;
    dbResult result(g_connection);
    if (!result.Query("vacuum;"))
        g_messagesText->SetValue("Error: " + result.GetError() + " , ");
    else
        g_messagesText->SetValue("Database has been cleaned up.");
}

void dbTablesList::OnExport(wxCommandEvent&)
{
    dbDataView view;
    view.m_table = m_exportEntry;
    AskAndExport(this, ExportSql(view), CountSql(view), m_exportEntry);
}
