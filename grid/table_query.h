// The SQL with which the data grid shows a table or view.
#pragma once

#include <wx/string.h>

// SELECT * FROM the table, its name written as a text literal.
wxString SelectAllFrom(const wxString& table);

// sql with the rowid column (rowid, or the name the table leaves it) put right after
// its first SELECT keyword and the blank that follows it (the keyword found in any
// letter case); sql unchanged when it has none.
wxString AddRowidColumn(const wxString& sql, const wxString& rowid = "rowid");
