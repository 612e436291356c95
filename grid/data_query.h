// The statements with which the Data page reads a table or a query's rows: sorted,
// filtered and paged by the engine, so a version-2 file's rows sort and compare by
// the 2.8 rules, and nothing is sorted or filtered in memory.
#pragma once

#include <wx/string.h>

// The column the rows are sorted by, as a grid column; -1: the stored order.
struct dbSortOrder {
    int m_column = -1;
    bool m_descending = false;

    bool operator==(const dbSortOrder& other) const
    {
        return m_column == other.m_column && (m_column < 0 || m_descending == other.m_descending);
    }
};

// A click on the heading of column: ascending, then descending, then the stored
// order again; another column starts ascending.
dbSortOrder NextSortOrder(const dbSortOrder& current, int column);

// What the Data page shows.
struct dbDataView {
    wxString m_table;      // the table or view; "" for a query typed by the user
    wxString m_sql;        // the table's SELECT, or the query as typed
    dbSortOrder m_sort;
    wxString m_condition;  // the filter's WHERE condition; "" for none
    // What the table's rows are addressed by (rowid, _rowid_ or oid), shown in grid
    // column 0; "" when they have none: a view, a query, a table that hides its rowid.
    wxString m_rowid;
    int m_rowidAlias = -1; // grid column of a table's INTEGER PRIMARY KEY, if any

    bool IsTable() const { return !m_table.empty(); }
    bool HasRowid() const { return !m_rowid.empty(); }
    bool IsPlain() const { return m_sort.m_column < 0 && m_condition.empty(); }
};

// Whether the next rows can be found by the last rowid shown (rows with a rowid in
// stored order, or sorted by it) rather than by counting past the rows shown.
bool PagesByRowid(const dbDataView& view);

// At most limit + 1 rows (the one beyond tells whether more follow) after the first
// shown rows: past afterRowid, the last rowid shown, when it is a rowid and
// PagesByRowid holds, else by OFFSET. The first rows of a plain view are the
// table's SELECT with its rowid column (when it has one), or the query as typed.
wxString PageSql(const dbDataView& view, long long limit, long long shown, const wxString& afterRowid);

// The number of rows the view holds.
wxString CountSql(const dbDataView& view);

// Every row of the view in its order: a table's own columns without the rowid; a
// query neither sorted nor filtered as typed.
wxString ExportSql(const dbDataView& view);

// A query as typed, without the semicolons and blanks that end it.
wxString TrimmedQuery(const wxString& sql);
