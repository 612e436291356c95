// Running the editor's text statement by statement, as Execute does.
#pragma once

#include <memory>
#include <string>
#include <wx/string.h>

class dbConnection;
class dbResult;

// What one run did, for Execute to bring the window up to date.
struct dbRunReport {
    wxString m_messages;           // one report per statement, run together
    bool m_failed = false;         // a statement, or writing the file, failed
    bool m_clearsTable = false;    // marks of all statements together
    bool m_schemaChanged = false;  // a word says so, or sqlite_master changed
    bool m_recognised = false;
    bool m_changesData = false;    // a statement other than a plain query ran
    bool m_lastIsQuery = false;    // the last statement contains "select"
    wxString m_lastStatement;
    std::unique_ptr<dbResult> m_lastRows;  // its rows (at most rowLimit) when it is a query
};

// Runs every statement of text once, in order, on the connection, whatever fails
// on the way, and writes a version-2 file back once at the end. Only the last
// statement's rows are kept, and only when it is a query. Any change of the
// tables, views, indexes or triggers counts as a schema change, whatever words
// the statements use.
dbRunReport RunStatements(dbConnection* connection, const wxString& text, int rowLimit);

// What sqlite_master holds, to tell whether statements changed the schema.
std::string SchemaStamp(dbConnection* connection);
