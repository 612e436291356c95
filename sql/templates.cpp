#include "sql/templates.h"

#include <wx/choice.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/quote.h"
#include "grid/row_sql.h"
#include "sql/sql_editor.h"

namespace {

// Plain names go in as they stand; any other name is quoted, so that a name
// taken from the file cannot add SQL of its own to the text the user runs.
wxString TemplateName(const wxString& name)
{
    bool plain = !name.empty() && !wxIsdigit(name[0]);
    for (wxUniChar c : name)
        plain = plain && c.IsAscii() && (wxIsalnum(c) || c == '_');
    return plain ? name : QuoteSqlName(name);
}

} // namespace

wxString StatementTemplate(int item, const wxString& name, const dbTableInfo* table)
{
    wxString tableName = "tableName";
    wxString fields = "[Field1,...N]";
    wxString values = "[Value1,...N]";
    wxString sets;
    if (table) {
        tableName = TemplateName(name);
        fields.clear();
        values.clear();
        const int count = table->GetColumnCount();
        for (int i = 0; i < count; ++i) {
            const dbColumnInfo& column = table->m_columns[i];
            const wxString columnName = TemplateName(column.m_name);
            fields += columnName;
            // A value to fill in, as a new row of the grid starts: the statement runs as it stands.
            const wxString value = HoldsText(column.m_type) ? "''" : "0";
            sets += columnName + " = " + value;
            values += value;
            if (i + 1 < count) {
                fields += ",";
                values += ",";
                sets += ",";
            }
        }
    }
    switch (item) {
    case 1: return "SELECT * FROM " + tableName + " WHERE ";
    case 2: return "UPDATE " + tableName + " SET " + sets + " WHERE ";
    case 3: return "INSERT INTO " + tableName + " (" + fields + ") VALUES (" + values + ")";
    case 4: return "DELETE FROM " + tableName + " WHERE ";
    case 5: return "DROP TABLE " + tableName + " ";
    case 6: return "CREATE TABLE tableName ()";
    default: return "";
    }
}

void dbFrame::OnQueryChoice(wxCommandEvent& event)
{
    const dbTableInfo* table = nullptr;
    if (g_dbOpen && !g_tableName.empty())
        table = g_connection->FindTable(g_tableName);
    const wxString text = StatementTemplate(event.GetSelection(), g_tableName, table);
    if (!text.empty())
        g_sqlEditor->ReplaceText(text);
}
