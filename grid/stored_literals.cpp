/*
 * Reads chosen columns of chosen rows in one SELECT and files them as SQL literals under each
 * row's rowid.
 */
#include "grid/stored_literals.h"

#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"

bool ReadStoredLiterals(dbConnection* connection, const wxString& table, const wxString& rowid,
                        const std::vector<wxString>& columns, const std::vector<wxString>& rowids,
                        std::map<wxString, std::vector<wxString>>& rows, wxString& error)
{
    // These files hold only texts and NULL, so the plain cells are fetched and quoted here instead
    // of by the engine's quote().
    const bool texts = connection->IsVersion2();
    wxString sql = "SELECT " + rowid;
    for (const wxString& column : columns)
        sql += "," + (texts ? QuoteSqlName(column) : "quote(" + QuoteSqlName(column) + ")");
    sql += " FROM " + QuoteSqlName(table) + " WHERE " + rowid + " IN (";
    // The rowids go in unquoted, so they must be whole numbers.
    for (size_t i = 0; i < rowids.size(); ++i)
        sql += (i ? "," : "") + rowids[i];
    sql += ")";

    dbResult result(connection);
    if (!result.Query(sql)) {
        error = result.GetError();
        return false;
    }
    for (int r = 0; r < result.GetRowCount(); ++r) {
        // A rowid without a row gets no entry, which is how callers see that it is gone. Literals
        // are appended, so a map that already holds the row would end up with both sets.
        std::vector<wxString>& literals = rows[dbText(result.GetCell(r, 0))];
        // Column 0 is the rowid, so the values start at 1.
        for (int c = 1; c < result.GetColumnCount(); ++c) {
            const char* cell = result.GetCell(r, c);
            literals.push_back(!cell ? wxString("NULL") : texts ? QuoteSqlText(dbText(cell)) : dbText(cell));
        }
    }
    return true;
}
