// How Execute cuts the editor's text into statements and what it makes of each.
#pragma once

#include <vector>
#include <wx/string.h>

// Cuts text at every semicolon, wherever it stands (also inside literals and
// comments). Each statement is kept exactly as typed, without its semicolon; the
// text after a semicolon loses its leading and trailing white space, so a text
// ending in a semicolon and white space gives no empty last statement.
std::vector<wxString> SplitStatements(const wxString& text);

// What a statement's words mean for the rest of the window.
struct dbStatementClass {
    bool m_clearsTable = false;    // the selected table no longer applies
    bool m_schemaChanged = false;  // the tables list must be filled again
    bool m_recognised = false;     // the pages must be brought up to date
    bool m_isQuery = false;        // its rows are shown in the data grid
};

// Searches a lower-case copy of the statement for the words insert, select,
// update, create table, create view, delete and drop table, anywhere in it.
dbStatementClass ClassifyStatement(const wxString& statement);
