// The grid changes that Undo can take back, latest last.
#pragma once

#include <deque>
#include <vector>
#include <wx/string.h>

// One change made from the grid: a cell edit, an added row or the rows of one
// Delete, with the statements that take it back.
struct dbUndoStep {
    wxString m_table;
    std::vector<wxString> m_statements;
    wxString m_what;  // what the change was, for the message once it is undone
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

// The SQL text that runs a step's statements as one change: all of them or, when
// one fails, none (unless a transaction is already open, which then decides).
wxString UndoText(const dbUndoStep& step, bool inTransaction);
