// How Execute and tabulon-sql cut a SQL text into statements and what they make of each.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

// Cuts text at each semicolon that ends a statement: one outside string literals,
// quoted names ("...", [...], `...`), comments and the body of CREATE TRIGGER. Each
// statement is kept as typed from its first character that is no white space,
// without its semicolon. A piece of only white space and comments is no statement.
// What is left open at the end of the text (a string, a comment, a trigger's body)
// is the last statement, for the engine to report.
std::vector<wxString> SplitStatements(const wxString& text);

// Where each of those statements lies in the bytes of a text: from its first
// character that is no white space to its end (m_end), and on to just after its
// semicolon (m_stop; the end when it has none).
struct dbStatementSpan {
    size_t m_begin = 0;
    size_t m_end = 0;
    size_t m_stop = 0;
};
std::vector<dbStatementSpan> StatementSpans(const std::string& bytes);

// The statement at offset of the bytes: the one that holds it (from its first
// character to just after its semicolon), else the one before it, else the first;
// false when the text holds none.
bool StatementAt(const std::string& bytes, size_t offset, dbStatementSpan& span);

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
