// Running the triggers of stored tables row by row (see stored_triggers.h).
#include "db/v2/store/stored_triggers.h"

#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

#include "db/v2/sql/sql_query.h"
#include "db/v2/store/statement_watch.h"

namespace v2 {

namespace {

// Runs the triggers of stored tables as prepared SQLite statements, one row at a time. Add only
// keeps a trigger's text; the first Fire on its table translates and prepares it, then binds the
// old and new row to each statement and steps it. A RAISE reaches OnRaise, which records its kind
// and message through Raise and fails the statement, and Fire turns that record into its outcome.
// Register has to come before any statement that calls v2_raise is prepared. Compiled programs
// last until ForgetPrograms, Clear or the destructor finalizes them.
void OnRaise(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* triggers = static_cast<StoredTriggers*>(sqlite3_user_data(context));
    const auto text = [&](int i) {
        const unsigned char* value = i < argc ? sqlite3_value_text(argv[i]) : nullptr;
        return std::string(value ? reinterpret_cast<const char*>(value) : "");
    };
    const std::string message = text(1);
    triggers->Raise(text(0), message);
    // The error is what stops the running step. Fire goes by the recorded kind, so the text
    // "ignored" is not reported when that kind is IGNORE.
    sqlite3_result_error(context, message.empty() ? "ignored" : message.c_str(), -1);
}

// A statement's own conflict clause, as SQLite 3 tells it inside a change: ABORT is
// also what it says when there is none.
Conflict ClauseOf(sqlite3* db)
{
    switch (sqlite3_vtab_on_conflict(db)) {
    case SQLITE_ROLLBACK: return Conflict::Rollback;
    case SQLITE_FAIL: return Conflict::Fail;
    case SQLITE_IGNORE: return Conflict::Ignore;
    case SQLITE_REPLACE: return Conflict::Replace;
    default: return Conflict::None;
    }
}

// Fire compares this with the event of the translated program as text, so the spelling has to
// match.
const char* EventName(TriggerEvent event)
{
    return event == TriggerEvent::Insert ? "INSERT" : event == TriggerEvent::Update ? "UPDATE" : "DELETE";
}

} // namespace

// The prepared statements belong to the connection, which cannot close completely while they
// remain.
StoredTriggers::~StoredTriggers()
{
    for (auto& [key, triggers] : m_triggers)
        for (auto& trigger : triggers)
            FinalizeAll(*trigger);
}

bool StoredTriggers::Register(sqlite3* db, std::string& error)
{
    // SQLite keeps this pointer as the function's user data, so the object has to outlive every
    // call of v2_raise on db.
    if (sqlite3_create_function_v2(db, "v2_raise", 2, SQLITE_UTF8, this, OnRaise, nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

void StoredTriggers::FinalizeAll(Trigger& trigger)
{
    // The statements are finalized before their Steps are freed, as no pointer to them is left
    // afterwards. With compiled false, the next Fire builds the program again from the kept text.
    if (trigger.when)
        sqlite3_finalize(trigger.when->statement);
    for (auto& step : trigger.steps)
        sqlite3_finalize(step->statement);
    trigger.when.reset();
    trigger.steps.clear();
    trigger.compiled = false;
}

void StoredTriggers::Clear(const std::string& database)
{
    const std::string folded = FoldName(database);
    for (auto at = m_triggers.begin(); at != m_triggers.end();) {
        if (at->first.first != folded) {
            ++at;
            continue;
        }
        for (auto& trigger : at->second)
            FinalizeAll(*trigger);
        at = m_triggers.erase(at);
    }
}

void StoredTriggers::Add(const std::string& database, const std::string& table, const std::string& name,
                         const std::string& sql)
{
    std::unique_ptr<Trigger> trigger(new Trigger);
    trigger->name = name;
    trigger->sql = sql;
    // Appended at the end, which Fire relies on when it walks the list backwards to run the newest
    // first. The text is not checked here, so an error in it shows only at a Fire.
    m_triggers[{FoldName(database), FoldName(table)}].push_back(std::move(trigger));
}

void StoredTriggers::ForgetPrograms()
{
    // A running trigger is passed over because its statements are being stepped further up the
    // call stack; it keeps its program.
    for (auto& [key, triggers] : m_triggers)
        for (auto& trigger : triggers)
            if (!trigger->running)
                FinalizeAll(*trigger);
}

// True means that Fire may find something to run, not that it will: Fire itself compares event,
// timing and columns.
bool StoredTriggers::Watches(const std::string& database, const std::string& table, TriggerEvent) const
{
    // Which events a trigger watches is known once it is translated; a table without
    // triggers is what must cost nothing.
    if (!m_enabled)
        return false;
    const auto found = m_triggers.find({FoldName(database), FoldName(table)});
    return found != m_triggers.end() && !found->second.empty();
}

bool StoredTriggers::Prepare(sqlite3* db, const std::string& sql, std::unique_ptr<Step>& step, std::string& error)
{
    step.reset(new Step);
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &step->statement, nullptr) != SQLITE_OK) {
        // The message is copied before anything else is called on db, which could replace it.
        error = sqlite3_errmsg(db);
        sqlite3_finalize(step->statement);
        step.reset();
        return false;
    }
    const int count = sqlite3_bind_parameter_count(step->statement);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(step->statement, i);
        // :new<column>, :newrowid, :old<column>, :oldrowid
        if (!name || std::strlen(name) < 5) {
            // The pair still has to be added: entry i of the vector stands for SQLite parameter i
            // + 1, and a gap would shift the later ones. Bind gives such a parameter NULL.
            step->parameters.emplace_back(-1, -1);
            continue;
        }
        // The name :new3 gives row 0 and column 3, and :oldrowid gives row 1 and column -1, which
        // Bind reads as the rowid.
        const int row = std::strncmp(name + 1, "new", 3) == 0 ? 0 : 1;
        const char* rest = name + 4;
        step->parameters.emplace_back(row, std::strcmp(rest, "rowid") == 0 ? -1 : std::atoi(rest));
    }
    return true;
}

bool StoredTriggers::CompileTrigger(sqlite3* db, const std::string& database, Trigger& trigger, std::string& error)
{
    // Clears what an earlier attempt that failed half way may have left.
    FinalizeAll(trigger);
    if (!m_compile(database, trigger.sql, trigger.program, error))
        return false;
    if (!trigger.program.when.empty() && !Prepare(db, trigger.program.when, trigger.when, error))
        return false;
    for (const std::string& sql : trigger.program.steps) {
        trigger.steps.emplace_back();
        if (!Prepare(db, sql, trigger.steps.back(), error)) {
            // What the engine cannot run fails when the trigger fires, in its words.
            trigger.steps.pop_back();
            // The replacement step raises the preparation error when it runs, so a trigger whose
            // event does not match does no harm. error keeps its text although this function goes
            // on to return true, so callers have to go by the result.
            if (!Prepare(db, "SELECT v2_raise('ABORT', " + QuoteText(error) + ")", trigger.steps.emplace_back(), error))
                return false;
        }
    }
    trigger.compiled = true;
    return true;
}

// SQLITE_STATIC means that SQLite does not copy the text, so both rows must stay unchanged until
// run clears the bindings.
bool StoredTriggers::Bind(Step& step, const TriggerRow* newRow, const TriggerRow* oldRow)
{
    sqlite3_stmt* statement = step.statement;
    for (size_t i = 0; i < step.parameters.size(); ++i) {
        const int parameter = int(i) + 1;
        const auto [which, column] = step.parameters[i];
        // A row that was not given, and a parameter marked -1, both end up as NULL. The rowid
        // column is bound as an integer, other values as their stored text.
        const TriggerRow* row = which == 0 ? newRow : which == 1 ? oldRow : nullptr;
        int rc = SQLITE_OK;
        if (!row)
            rc = sqlite3_bind_null(statement, parameter);
        else if (column < 0 || column == row->rowidColumn)
            rc = sqlite3_bind_int64(statement, parameter, row->rowid);
        else if (size_t(column) >= row->values.size() || !row->values[size_t(column)])
            rc = sqlite3_bind_null(statement, parameter);
        else
            rc = sqlite3_bind_text(statement, parameter, row->values[size_t(column)]->data(),
                                   int(row->values[size_t(column)]->size()), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

TriggerOutcome StoredTriggers::Fire(sqlite3* db, const std::string& database, const std::string& table,
                                    TriggerEvent event, bool before, const TriggerRow* oldRow,
                                    const TriggerRow* newRow, const std::vector<bool>& changed, std::string& error,
                                    TriggerFailure& failure)
{
    const auto found = m_triggers.find({FoldName(database), FoldName(table)});
    if (found == m_triggers.end())
        return TriggerOutcome::Go;
    std::vector<Trigger*> triggers;
    for (const auto& trigger : found->second)
        triggers.push_back(trigger.get());
    const std::string eventName = EventName(event);
    const char* timing = before ? "BEFORE" : "AFTER";
    // The outermost named clause wins. When INSERT OR REPLACE fires a trigger whose step changes
    // another stored table, the inner Fire finds Replace in m_outerConflict and does not ask
    // SQLite about the step's own clause.
    const Conflict outer = m_outerConflict != Conflict::None ? m_outerConflict : ClauseOf(db);
    // Set beforehand for the return below when a trigger does not compile.
    failure = TriggerFailure::Abort;
    // The newest trigger first, as the engine keeps them.
    for (auto at = triggers.rbegin(); at != triggers.rend(); ++at) {
        Trigger& trigger = **at;
        // This also ends longer circles: if A's step fires B and B's step changes A's table, A is
        // skipped there.
        if (trigger.running)
            continue;  // a trigger never fires itself
        // Compiled before the event is compared, because event and timing come from the
        // translation.
        if (!trigger.compiled && !CompileTrigger(db, database, trigger, error))
            return TriggerOutcome::Failed;
        const TriggerProgram& program = trigger.program;
        if (program.event != eventName || program.timing != timing)
            continue;
        if (!program.ofColumns.empty()) {
            // With ofColumns 1 and 3 and only column 3 changed, the trigger fires. A column beyond
            // the end of changed counts as unchanged.
            bool set = false;
            for (int column : program.ofColumns)
                set = set || (size_t(column) < changed.size() && changed[size_t(column)]);
            if (!set)
                continue;
        }
        const Conflict savedOuter = m_outerConflict;
        // From here to the restoring lines below there must be no return, or the trigger would
        // stay marked as running and never fire again.
        m_outerConflict = outer;
        ++m_depth;
        trigger.running = true;
        TriggerOutcome outcome = TriggerOutcome::Go;
        // Runs a step to its end; condition, when given, receives whether its value is true.
        auto run = [&](Step& step, bool* condition) {
            // A kind left from an earlier raise would otherwise be taken for the cause of this
            // step's failure.
            m_raisedKind.clear();
            // A failed bind starts the loop with SQLITE_ERROR, so the statement is not stepped but
            // is still reset below.
            int rc = Bind(step, newRow, oldRow) ? SQLITE_OK : SQLITE_ERROR;
            while (rc == SQLITE_OK || rc == SQLITE_ROW) {
                rc = sqlite3_step(step.statement);
                // NULL and 0 are not true.
                if (rc == SQLITE_ROW && condition)
                    *condition = sqlite3_column_type(step.statement, 0) != SQLITE_NULL
                        && sqlite3_column_int(step.statement, 0) != 0;
            }
            // Read before the reset, which may change the connection's message. The reset itself
            // is needed because a statement cannot be bound again while it is in progress.
            const std::string message = sqlite3_errmsg(db);
            sqlite3_reset(step.statement);
            sqlite3_clear_bindings(step.statement);
            if (rc == SQLITE_DONE)
                return true;
            // IGNORE is not an error: error and failure stay as they are, and the caller learns of
            // it from the outcome alone.
            if (m_raisedKind == "IGNORE") {
                outcome = TriggerOutcome::Ignore;
            } else {
                outcome = TriggerOutcome::Failed;
                failure = m_raisedKind == "FAIL" ? TriggerFailure::Fail
                    : m_raisedKind == "ROLLBACK" ? TriggerFailure::Rollback : TriggerFailure::Abort;
                error = m_raisedKind.empty() ? message : m_raisedMessage;
            }
            m_raisedKind.clear();
            return false;
        };
        bool fires = true;
        if (trigger.when) {
            bool value = false;
            // A WHEN that fails sets outcome inside run and leaves fires false, so the steps are
            // skipped and the state is still restored.
            fires = run(*trigger.when, &value) && value;
        }
        // The first step that fails or ignores ends the trigger. What earlier steps changed is not
        // undone here; outcome and failure tell the caller how to go on.
        for (size_t s = 0; fires && s < trigger.steps.size(); ++s)
            if (!run(*trigger.steps[s], nullptr))
                break;
        trigger.running = false;
        --m_depth;
        m_outerConflict = savedOuter;
        // Either result also keeps the older triggers of the table from running for this row.
        if (outcome != TriggerOutcome::Go)
            return outcome;
    }
    return TriggerOutcome::Go;
}

} // namespace v2
