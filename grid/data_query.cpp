#include "grid/data_query.h"

#include <wx/wxcrt.h>

#include "db/quote.h"
#include "grid/row_sql.h"
#include "grid/table_query.h"

namespace {

wxString Direction(bool descending)
{
    return descending ? " DESC" : "";
}

// What the rows are read from, for a statement of the program's own.
wxString Source(const dbDataView& view)
{
    // A line break before the parenthesis: the query may end in a comment.
    return view.IsTable() ? QuoteSqlName(view.m_table) : "(\n" + TrimmedQuery(view.m_sql) + "\n)";
}

wxString Where(const dbDataView& view, const wxString& more = wxString())
{
    wxString condition = more;
    if (!view.m_condition.empty())
        condition += (condition.empty() ? "" : " AND ") + ("(" + view.m_condition + ")");
    return condition.empty() ? wxString() : " WHERE " + condition;
}

// Sorted by position in the result, never by name: a 2.8 engine takes a quoted
// name there for a constant. firstColumn: the position of grid column 0; rowid: how
// the statement refers to the rowid. Ties of rows with a rowid keep its order.
wxString OrderBy(const dbDataView& view, int firstColumn, const wxString& rowid)
{
    const dbSortOrder& sort = view.m_sort;
    const bool byRowid = view.HasRowid() && (sort.m_column == 0 || sort.m_column == view.m_rowidAlias);
    if (sort.m_column < 0)
        return view.HasRowid() && !view.m_condition.empty() ? " ORDER BY " + rowid : wxString();
    if (byRowid)
        return " ORDER BY " + rowid + Direction(sort.m_descending);
    wxString order = wxString::Format(" ORDER BY %d", sort.m_column + firstColumn) + Direction(sort.m_descending);
    if (view.HasRowid())
        order += ", " + rowid + Direction(sort.m_descending);
    return order;
}

} // namespace

dbSortOrder NextSortOrder(const dbSortOrder& current, int column)
{
    dbSortOrder next;
    if (current.m_column != column) {
        next.m_column = column;
    } else if (!current.m_descending) {
        next.m_column = column;
        next.m_descending = true;
    }
    return next;
}

bool PagesByRowid(const dbDataView& view)
{
    const int column = view.m_sort.m_column;
    return view.HasRowid() && (column < 0 || column == 0 || column == view.m_rowidAlias);
}

wxString TrimmedQuery(const wxString& sql)
{
    wxString out = sql;
    while (!out.empty() && (out.Last() == ';' || wxIsspace(out.Last())))
        out.RemoveLast();
    return out;
}

wxString PageSql(const dbDataView& view, long long limit, long long shown, const wxString& afterRowid)
{
    if (shown == 0 && view.IsPlain())
        return view.HasRowid() ? AddRowidColumn(view.m_sql, view.m_rowid) : view.m_sql;
    const wxString select = view.HasRowid() ? "SELECT " + view.m_rowid + ",* FROM " : wxString("SELECT * FROM ");
    const wxString rows = wxString::Format(" LIMIT %lld", limit + 1);
    if (shown > 0 && PagesByRowid(view) && IsRowid(afterRowid)) {
        const bool descending = view.m_sort.m_column >= 0 && view.m_sort.m_descending;
        const wxString past = view.m_rowid + (descending ? " < " : " > ") + afterRowid;
        return select + Source(view) + Where(view, past) + " ORDER BY " + view.m_rowid + Direction(descending) + rows;
    }
    const wxString offset = shown > 0 ? wxString::Format(" OFFSET %lld", shown) : wxString();
    return select + Source(view) + Where(view) + OrderBy(view, 1, "1") + rows + offset;
}

wxString CountSql(const dbDataView& view)
{
    return "SELECT count(*) FROM " + Source(view) + Where(view);
}

wxString ExportSql(const dbDataView& view)
{
    // A query as typed runs as typed: also one that cannot stand in a FROM (a PRAGMA).
    if (!view.IsTable() && view.IsPlain())
        return view.m_sql;
    // Grid column 0 of rows with a rowid is the rowid, which the export leaves out.
    return "SELECT * FROM " + Source(view) + Where(view) + OrderBy(view, view.HasRowid() ? 0 : 1, view.m_rowid);
}
