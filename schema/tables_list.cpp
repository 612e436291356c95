#include "schema/tables_list.h"

#include <algorithm>
#include <wx/menu.h>
#include <wx/msgdlg.h>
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
#include "grid/display_text.h"
#include "schema/detail_pages.h"

namespace {

// Item data of an entry.
const long kView = 0;
// OnDelete chooses between DROP TABLE and DROP VIEW by this value.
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
    for (wxWindow* part : GetChildren()) {
        part->Bind(wxEVT_LEFT_DOWN, &dbTablesList::OnMouseDown, this);
        part->Bind(wxEVT_KEY_DOWN, &dbTablesList::OnKeyDown, this);
    }
}

void dbTablesList::OnKeyDown(wxKeyEvent& event)
{
    // With nothing selected (at start, after a query), an arrow key selects the entry
    // the list stands on, the first at start, instead of passing over it.
    const int key = event.GetKeyCode();
    if ((key == WXK_DOWN || key == WXK_UP) && event.GetModifiers() == wxMOD_NONE && GetSelectedItemCount() == 0
        && GetItemCount() > 0) {
        const long item = std::max(GetFocusedItem(), 0L);
        Select(item);
        Focus(item);
        return;
    }
    event.Skip();
}

wxString dbTablesList::EntryName(long item) const
{
    return item >= 0 && item < static_cast<long>(m_entries.size()) ? m_entries[item].m_name : wxString();
}

bool dbTablesList::SelectEntry(const wxString& name)
{
    for (size_t item = 0; item < m_entries.size() && !name.empty(); ++item) {
        if (m_entries[item].m_name != name)
            continue;
        Select(item);
        Focus(item);
        return true;
    }
    return false;
}

long dbTablesList::EntryAt(const wxPoint& point) const
{
    // The entries' own rectangles, not HitTest: the list's hit test takes its
    // point below the heading, so on this list it lands one entry too low.
    const long first = std::max(GetTopItem(), 0L);
    // Two more than a full page, for entries partly in view: from entry 10 with 20 to a page, 10
    // to 31 are tried.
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
        || EntryName(item) != g_tableName)
        return;
    CallAfter([] { RefreshAllPages(g_tableName); });
}

void dbTablesList::FillTablesList()
{
    if (g_dbOpen) {
        DeleteAllItems();
        m_entries.clear();
        long item = 0;
        for (const dbSchemaName& name : ReadSchemaNames(g_connection)) {
            const Entry entry{name.m_name, !name.m_isView};
            m_entries.push_back(entry);
            InsertItem(item, DisplayCellText(ShownText(entry.m_name)));
            if (entry.m_table) {
                SetItemData(item, kTable);
            } else {
                SetItemTextColour(item, *wxBLUE);
                SetItemData(item, kView);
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
    g_tableName = g_tablesList->EntryName(event.GetIndex());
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
    // The focus can rest on an entry that is not selected, and Delete acts on the selection.
    if (item < 0 || !IsSelected(item))
        item = GetFirstSelected();
    wxRect label;
    // The middle of the label, where EntryAt in ShowContextMenu finds this same entry.
    if (item >= 0 && GetItemRect(item, label, wxLIST_RECT_LABEL))
        ShowContextMenu(label.GetPosition() + wxPoint(label.width / 2, label.height / 2));
}

void dbTablesList::ShowContextMenu(const wxPoint& point)
{
    // A request that comes with the menu open, or with the click that closed it, is
    // part of that action: a menu opened then would stand over another entry.
    if (m_menuOpen || IsCommandRunning() || WithinDoubleClickTime(m_menuClosed))
        return;
    const long item = EntryAt(point);
    if (item < 0)
        return;
    std::vector<Entry> entries;
    if (IsSelected(item)) {
        entries = SelectedEntries();
    } else {
        // An entry right-clicked outside the selection becomes the selection, as this
        // list does not do so itself.
        for (long other = GetFirstSelected(); other >= 0; other = GetNextSelected(other))
            Select(other, false);
        Select(item);
        Focus(item);
        entries.push_back(m_entries[item]);
    }
    const wxString pointed = m_entries[item].m_name;
    wxMenu menu;
    menu.Append(ID_POPUP_DELETE, "Delete", "");
    menu.Append(ID_POPUP_VACUUM, "Vacuum", "");
    menu.Append(ID_POPUP_EXPORT, "Export...", "");
    m_menuOpen = true;
    const int chosen = GetPopupMenuSelectionFromUser(menu, point);
    m_menuOpen = false;
    if (chosen == wxID_NONE)
        return;
    // The menu has closed: its command runs now, through the list's event table.
    m_menuEntries = entries;
    m_pointedEntry = pointed;
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
    m_menuEntries.clear();
    m_menuClosed = std::chrono::steady_clock::now();
}

namespace {

// "Delete table 'people'? This cannot be undone." and the like for several.
wxString DropQuestion(const std::vector<wxString>& names, int tables, int views)
{
    const auto kinds = [](int count, const char* one, const char* many) {
        return count == 0 ? wxString() : wxString::Format("%d %s", count, count == 1 ? one : many);
    };
    wxString what;
    if (names.size() == 1) {
        what = (tables == 1 ? "table '" : "view '") + names[0] + "'";
    } else {
        what = kinds(tables, "table", "tables") + (tables && views ? " and " : "") + kinds(views, "view", "views") + " (";
        for (size_t i = 0; i < names.size(); ++i)
            what += (i ? ", '" : "'") + names[i] + "'";
        what += ")";
    }
    return "Delete " + what + "? This cannot be undone.";
}

} // namespace

std::vector<dbTablesList::Entry> dbTablesList::SelectedEntries() const
{
    std::vector<Entry> entries;
    for (long item = GetFirstSelected(); item >= 0; item = GetNextSelected(item))
        entries.push_back(m_entries[item]);
    return entries;
}

void dbTablesList::OnDelete(wxCommandEvent& event)
{
    // Not from the menu: the entries selected.
    const std::vector<Entry> entries = m_menuEntries.empty() ? SelectedEntries() : m_menuEntries;
    if (entries.empty() || !MayStartCommand(dbCommand::DropTables, &event))
        return;
    std::vector<wxString> names;
    int tables = 0;
    for (const Entry& entry : entries) {
        names.push_back(DisplayCellText(ShownText(entry.m_name)));
        tables += entry.m_table ? 1 : 0;
    }
    wxMessageDialog ask(this, DropQuestion(names, tables, static_cast<int>(names.size()) - tables), "Delete",
                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (ask.ShowModal() != wxID_YES)
        return;
    dbCommandRun run(dbCommand::DropTables);
    wxString message;
    for (const Entry& entry : entries) {
        dbResult result(g_connection);
        if (!result.Query((entry.m_table ? "DROP TABLE " : "DROP VIEW ") + QuoteSqlName(entry.m_name)))
            message += "Error: " + result.GetError() + ". ";
        else
            message += (entry.m_table ? "Table '" : "View '") + entry.m_name + "' has been deleted. ";
    }
    g_messagesText->SetValue(message);
    FillTablesList();
    g_tableName = "";
    RefreshAllPages(g_tableName);
}

void dbTablesList::OnVacuum(wxCommandEvent& event)
{
    if (!MayStartCommand(dbCommand::Vacuum, &event))
        return;
    dbCommandRun run(dbCommand::Vacuum);
    dbResult result(g_connection);
    if (!result.Query("vacuum;"))
        g_messagesText->SetValue("Error: " + result.GetError() + " , ");
    else
        g_messagesText->SetValue("Database has been cleaned up.");
}

void dbTablesList::OnExport(wxCommandEvent&)
{
    if (m_pointedEntry.empty())
        return;
    dbDataView view;
    view.m_table = m_pointedEntry;
    AskAndExport(this, ExportSql(view), CountSql(view), m_pointedEntry);
}
