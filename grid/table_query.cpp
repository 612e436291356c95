/*
 * Builds the SELECT that fills the grid and adds the rowid to it.
 */
#include "grid/table_query.h"

#include "db/quote.h"

wxString SelectAllFrom(const wxString& table)
{
    return "SELECT * FROM " + QuoteSqlText(table);
}

wxString AddRowidColumn(const wxString& sql, const wxString& rowid)
{
    const int found = sql.Lower().Find("select");
    if (found == wxNOT_FOUND)
        return sql;
    // Six letters and one blank: "SELECT * FROM t" becomes "SELECT rowid,* FROM t".
    const size_t at = static_cast<size_t>(found) + 7;
    return sql.Left(at) + rowid + "," + sql.Mid(at);
}
