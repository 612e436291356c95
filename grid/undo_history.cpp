/*
 * Keeps a bounded list of undo steps and joins a step's statements into one text.
 */
#include "grid/undo_history.h"

dbUndoHistory g_undoHistory;

void dbUndoHistory::Record(dbUndoStep step)
{
    m_steps.push_back(std::move(step));
    while (m_steps.size() > kMaxSteps)
        m_steps.pop_front();
}

wxString UndoText(const dbUndoStep& step, bool inTransaction)
{
    wxString text;
    for (const wxString& statement : step.m_statements)
        text += statement + ";";
    // SQLite refuses a nested BEGIN, and a single statement is atomic by itself.
    if (inTransaction || step.m_statements.size() < 2)
        return text;
    return "BEGIN;" + text + "COMMIT;";
}
