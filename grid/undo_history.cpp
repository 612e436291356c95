/*
 * Keeps a bounded list of grid changes and takes one back inside a transaction. UndoStep first
 * compares the rows with the state the step recorded, then runs the step's statements, and commits
 * only if it opened the transaction itself. It does not touch the history, so dropping a step that
 * was undone is up to the caller.
 */
#include "grid/undo_history.h"

#include <map>

#include "db/connection.h"
#include "db/result.h"
#include "grid/stored_literals.h"

dbUndoHistory g_undoHistory;

namespace {

// The first row of the step that no longer holds what the step left, or none.
const dbRowState* FirstChangedRow(dbConnection* connection, const dbUndoStep& step, wxString& error)
{
    for (const dbRowState& row : step.m_after) {
        std::map<wxString, std::vector<wxString>> stored;
        // A failed read also returns the row, with error set; that is how the caller tells it from
        // a changed row. The map is new for each row because the literals are appended to it.
        if (!ReadStoredLiterals(connection, step.m_table, step.m_rowid, row.m_columns, {row.m_rowid}, stored, error))
            return &row;
        // The key is the rowid as the engine prints it, so the recorded one must be spelled the
        // same: 5, not +5.
        auto found = stored.find(row.m_rowid);
        const bool there = found != stored.end();
        // A row that should be gone but is there counts as changed, as does one that should be
        // there but is gone. The literals are compared only when both sides have them.
        if (there != row.m_literals.has_value() || (there && found->second != *row.m_literals))
            return &row;
    }
    return nullptr;
}

bool Run(dbConnection* connection, const wxString& sql, wxString& error)
{
    dbResult result(connection);
    if (result.Query(sql))
        return true;
    error = result.GetError();
    return false;
}

} // namespace

void dbUndoHistory::Record(dbUndoStep step)
{
    m_steps.push_back(std::move(step));
    // Recording a 101st step drops the first.
    while (m_steps.size() > kMaxSteps)
        m_steps.pop_front();
}

dbUndoOutcome UndoStep(dbConnection* connection, const dbUndoStep& step, wxString& message)
{
    // A transaction of its own keeps other programs from writing between the check
    // and the change, and takes the statements back whole when one fails.
    const bool own = !connection->InTransaction();
    wxString error;
    if (own && !Run(connection, "BEGIN", error)) {
        message = "Error: " + error;
        return dbUndoOutcome::Failed;
    }
    // Appends to message, so the reason must be set before this is called. A transaction opened by
    // someone else is left alone, and the engine may already have ended ours after an error, hence
    // the second test.
    auto giveUp = [&](dbUndoOutcome outcome) {
        wxString ignored;
        if (own && connection->InTransaction() && !Run(connection, "ROLLBACK", ignored))
            message += " , Error: " + ignored;
        return outcome;
    };
    if (const dbRowState* changed = FirstChangedRow(connection, step, error)) {
        message = !error.empty() ? "Error: " + error
                                 : "Not undone: row " + changed->m_rowid + " of '" + step.m_table
                                       + "' has changed since the " + step.m_what
                                       + " (another program or a statement changed it), and stays as it is.";
        return giveUp(error.empty() ? dbUndoOutcome::Changed : dbUndoOutcome::Failed);
    }
    for (const wxString& statement : step.m_statements) {
        if (!Run(connection, statement, error)) {
            message = "Error: " + error;
            return giveUp(dbUndoOutcome::Failed);
        }
    }
    // When the transaction belongs to the caller, the changes become lasting only with the
    // caller's own commit.
    if (own && !Run(connection, "COMMIT", error)) {
        message = "Error: " + error;
        return giveUp(dbUndoOutcome::Failed);
    }
    message = "Undone: " + step.m_what + ".";
    return dbUndoOutcome::Undone;
}
