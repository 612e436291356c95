// Running the editor's text statement by statement, as Execute does.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

#include "db/v2/store/store.h"

class dbConnection;
class dbResult;

// What one run did, for Execute to bring the window up to date.
struct dbRunReport {
    wxString m_messages;           // one line per statement
    bool m_failed = false;         // a statement, or writing the file, failed, or the run was cancelled
    bool m_clearsTable = false;    // marks of all statements together
    bool m_schemaChanged = false;  // a word says so, or sqlite_master changed
    bool m_recognised = false;
    bool m_changesData = false;    // a statement other than a plain query ran
    bool m_lastIsQuery = false;    // the last statement contains "select"
    wxString m_lastStatement;
    long m_failedAt = -1;          // characters before the first statement that failed, -1 when none did
    std::unique_ptr<dbResult> m_lastRows;  // its rows (at most rowLimit) when it is a query
};

// Whoever shows a long run's progress. m_report hears "Running statement i of n" before
// each statement; a false answer there, or again after a statement failed, cancels the
// run: the statements after it do not run. (The engine's reports, which interrupt the
// statement running, are the connection's: see dbConnection::SetProgress.) Writing a
// version-2 file back cannot stop: m_beforeWriteBack is told before it what is
// written ("Writing index idx_t").
struct dbRunProgress {
    v2::ProgressReport m_report;
    std::function<void(const wxString& writing)> m_beforeWriteBack;
};

// Runs every statement of text once, in order, on the connection, whatever fails
// on the way (until a cancel), and writes a version-2 file back once at the end. Only the last
// statement's rows are kept, and only when it is a query. Any change of the
// tables, views, indexes or triggers counts as a schema change, whatever words
// the statements use.
dbRunReport RunStatements(dbConnection* connection, const wxString& text, int rowLimit,
                          const dbRunProgress& progress = {});

// What sqlite_master holds, to tell whether statements changed the schema.
std::string SchemaStamp(dbConnection* connection);
