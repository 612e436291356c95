// The grid changes that Undo can take back, latest last, and the taking back itself:
// only of what the file still holds as the change left it.
#pragma once

#include <deque>
#include <optional>
#include <vector>
#include <wx/string.h>

class dbConnection;

// What a row must hold for a step to be taken back: the stored literals of some of
// its columns (as ReadStoredLiterals gives them), or, with none, that it is not there.
struct dbRowState {
    wxString m_rowid;
    std::vector<wxString> m_columns;
    std::optional<std::vector<wxString>> m_literals;
};

// One change made from the grid: a cell edit, an added row or the rows of one
// Delete, with the statements that take it back and the rows as it left them.
struct dbUndoStep {
    wxString m_table;
    wxString m_what;   // what the change was, for the messages
    wxString m_rowid;  // the name the table leaves its rowid
    std::vector<wxString> m_statements;
    std::vector<dbRowState> m_after;
};

class dbUndoHistory {
public:
    // Steps beyond this many are forgotten, the oldest first.
    static constexpr size_t kMaxSteps = 100;

    void Record(dbUndoStep step);
    bool IsEmpty() const { return m_steps.empty(); }
    size_t Size() const { return m_steps.size(); }
    const dbUndoStep& Last() const { return m_steps.back(); }
    void DropLast() { m_steps.pop_back(); }
    void Clear() { m_steps.clear(); }

private:
    std::deque<dbUndoStep> m_steps;
};

// The changes made from the grid to the open database.
extern dbUndoHistory g_undoHistory;

enum class dbUndoOutcome {
    Undone,
    Changed,  // a row is no longer as the step left it: nothing was done, the step cannot be
    Failed,   // a statement failed: nothing was done (unless a transaction was already open)
};

// Takes back the step, all of it or nothing: its rows are read first, in the same
// transaction as the statements, and when one no longer holds what the step left
// (another program, or a statement, changed it since) nothing is changed. message:
// what to tell the user.
dbUndoOutcome UndoStep(dbConnection* connection, const dbUndoStep& step, wxString& message);
