// How Execute and tabulon-sql cut a SQL text into statements and what they make of each.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

// The statements of text, as FindStatements (statement_split.h) cuts them.
std::vector<wxString> SplitStatements(const wxString& text);

// The same statements with where each starts: the number of characters before it;
// and whether a semicolon ends it.
struct dbStatement {
    wxString m_text;
    size_t m_start = 0;
    bool m_ended = false;

    // What the connection runs for it (see dbStatementSpan::RunLength).
    wxString RunText() const { return m_ended ? m_text + ";" : m_text; }
};
std::vector<dbStatement> SplitStatementsAt(const wxString& text);

// What a statement's words mean for the rest of the window.
struct dbStatementClass {
    bool m_clearsTable = false;    // the selected table no longer applies
    bool m_schemaChanged = false;  // the tables list must be filled again
    bool m_recognised = false;     // the pages must be brought up to date
    bool m_isQuery = false;        // its rows are shown in the data grid
};

// Searches a lower-case copy of the statement, its comments left out, for the words
// insert, select, update, create table, create view, delete and drop table, anywhere in it.
dbStatementClass ClassifyStatement(const wxString& statement);

// True when the statement's first word is SELECT: it reads and changes nothing.
bool IsPlainQuery(const wxString& statement);

// What a CREATE or DROP of a table, view, index or trigger names: its kind ("index"),
// its name as the engine takes it, and whether it makes or drops it; m_kind is empty
// for every other statement.
struct dbSchemaChange {
    wxString m_kind;
    wxString m_name;
    bool m_creates = false;
};
dbSchemaChange SchemaChangeOf(const wxString& statement);
