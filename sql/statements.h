// How Execute and tabulon-sql cut a SQL text into statements and what they make of each.
#pragma once

#include <vector>
#include <wx/string.h>

// One statement of a text, as FindStatements (statement_split.h) cuts it: as typed,
// without its semicolon, and whether one ends it.
struct dbStatement {
    wxString m_text;
    bool m_ended = false;

    // What the connection runs for it (see dbStatementSpan::RunLength).
    wxString RunText() const { return m_ended ? m_text + ";" : m_text; }
};

std::vector<dbStatement> SplitStatements(const wxString& text);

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
