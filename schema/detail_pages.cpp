/*
 * Fills the four pages that describe one table or view. The three grids write their heading once,
 * in the constructor, and each load then replaces the rows below it; the schema page is a plain
 * text control. Fields come from what the connection knows of the table, the other pages from
 * sqlite_master. With no database open or an empty name, a load leaves its page without content.
 */
#include "schema/detail_pages.h"

#include <string>

#include "app/globals.h"
#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"
#include "grid/clean_text.h"
#include "grid/display_text.h"

namespace {

// Reloading from row 0 makes the names the grid's first row; later loads pass 1 and so keep it.
void ShowHeading(dbGrid& grid, std::initializer_list<const char*> names)
{
    grid.Reload(0, grid.NewStyle(false, true), [&](dbGridTable& cells) {
        cells.SetColumnCount(static_cast<int>(names.size()));
        for (const char* name : names)
            cells.AppendBytes(name);
    });
}

// Heading row only, in the current border colours.
void ShowHeadingOnly(dbGrid& grid, bool readOnlyRows)
{
    grid.Reload(1, grid.NewStyle(false, readOnlyRows), [](dbGridTable&) {});
}

// The indexes or triggers (type) on the table name: name and CREATE text on one line each.
void LoadSchemaObjects(dbGrid& grid, const char* type, const wxString& name)
{
    if (!g_dbOpen || name.empty()) {
        ShowHeadingOnly(grid, false);
        return;
    }
    dbResult result(g_connection);
    result.Query(wxString("SELECT name,sql FROM sqlite_master WHERE type='") + type + "' AND tbl_name="
                 + QuoteSqlText(name) + " ORDER BY name");
    grid.Reload(1, grid.NewStyle(false, false), [&](dbGridTable& cells) {
        // The column count guards against an outcome without the two cells read here.
        for (int r = 0; r < result.GetRowCount() && result.GetColumnCount() == 2; ++r) {
            cells.AppendCleanBytes(result.GetCell(r, 0));
            // Null for an index that SQLite made itself for a UNIQUE or PRIMARY KEY constraint.
            cells.AppendCleanBytes(result.GetCell(r, 1));
        }
    });
    grid.FitColumns();
}

} // namespace

// wxWidgets searches a class's own table before its base's, so cell clicks here reach
// OnIgnoredClick ahead of any handler in dbGrid's table.
wxBEGIN_EVENT_TABLE(dbFieldsGrid, dbGrid)
    EVT_GRID_CELL_LEFT_CLICK(dbFieldsGrid::OnIgnoredClick)
    EVT_GRID_CELL_RIGHT_CLICK(dbFieldsGrid::OnIgnoredClick)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(dbIndexesGrid, dbGrid)
    EVT_GRID_CELL_LEFT_CLICK(dbIndexesGrid::OnIgnoredClick)
    EVT_GRID_CELL_RIGHT_CLICK(dbIndexesGrid::OnIgnoredClick)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(dbTriggersGrid, dbGrid)
    EVT_GRID_CELL_LEFT_CLICK(dbTriggersGrid::OnIgnoredClick)
    EVT_GRID_CELL_RIGHT_CLICK(dbTriggersGrid::OnIgnoredClick)
wxEND_EVENT_TABLE()

dbFieldsGrid::dbFieldsGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id)
{
    ShowHeading(*this, {"Field", "Type", "Null", "Default"});
}

void dbFieldsGrid::LoadFields(wxString name)
{
    if (!g_dbOpen || name.empty()) {
        ShowHeadingOnly(*this, true);
        return;
    }
    const dbTableInfo* info = g_connection->FindTable(name);
    Reload(1, NewStyle(false, true), [&](dbGridTable& cells) {
        if (!info)
            return;  // dropped meanwhile: nothing to describe
        for (const dbColumnInfo& column : info->m_columns) {
            cells.AppendText(column.m_name);
            cells.AppendText(column.m_type);
            // The heading is "Null", so a NOT NULL column leaves the cell blank.
            cells.AppendText(column.m_notNull ? "" : "Yes");
            cells.AppendText(column.m_defaultValue);
        }
    });
    FitColumns();
}

// OnExecute calls this when the data grid shows a query's result, which need not belong to one
// table.
void dbFieldsGrid::ClearRows()
{
    KeepHeadingOnly();
}

dbIndexesGrid::dbIndexesGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id)
{
    ShowHeading(*this, {"Name", "SQL"});
}

void dbIndexesGrid::LoadIndexes(wxString name)
{
    LoadSchemaObjects(*this, "index", name);
}

void dbIndexesGrid::ClearRows()
{
    KeepHeadingOnly();
}

dbTriggersGrid::dbTriggersGrid(wxWindow* parent, wxWindowID id) : dbGrid(parent, id)
{
    ShowHeading(*this, {"Name", "SQL"});
}

void dbTriggersGrid::LoadTriggers(wxString name)
{
    LoadSchemaObjects(*this, "trigger", name);
}

void dbTriggersGrid::ClearRows()
{
    KeepHeadingOnly();
}

dbSchemaText::dbSchemaText(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY)
{
}

void dbSchemaText::LoadSchema(wxString name)
{
    if (!g_dbOpen || name.empty()) {
        SetValue("");
        return;
    }
    dbResult result(g_connection);
    // Indexes and triggers carry their table's tbl_name too, hence the test of type. Without the
    // parentheses, AND would bind to type='view' alone and every table would match.
    result.Query("SELECT sql FROM sqlite_master WHERE (type='table' OR type='view') AND tbl_name="
                 + QuoteSqlText(name));
    // Stays empty when no row is found, which clears the page.
    std::string text;
    if (result.GetRowCount() > 0) {
        const char* sql = result.GetCell(0, 0);
        if (sql)
            AppendCleanText(text, sql, std::char_traits<char>::length(sql));
    }
    SetValue(ShownText(dbText(text)));
}

void dbSchemaText::ClearSchema()
{
    SetValue("");
}
