// The triggers of tables served by their pages. SQLite 3 runs no triggers on a virtual
// table, so the stored-table module fires them itself for each row it changes, as the
// 2.8 engine does: the BEFORE triggers, the change, the AFTER triggers, the newest
// trigger first, none while it is already running, each step a statement of its own
// with NEW and OLD bound, RAISE() ending the trigger, the row or the statement.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/v2/records/table_def.h"
#include "db/v2/translate/translator.h"

struct sqlite3;
struct sqlite3_stmt;

namespace v2 {

// A row as triggers see it: its rowid and each column's stored text (none: NULL).
struct TriggerRow {
    int64_t rowid = 0;
    int rowidColumn = -1;  // the INTEGER PRIMARY KEY, whose value is the rowid
    std::vector<std::optional<std::string>> values;
};

enum class TriggerEvent { Insert, Update, Delete };

// What a row's triggers leave the change to do.
enum class TriggerOutcome {
    Go,      // make the change (BEFORE) or keep it (AFTER)
    Ignore,  // RAISE(IGNORE): leave the row as it is (BEFORE), run no more triggers (AFTER)
    Failed,  // a step failed or RAISE() said so: the statement fails with the message
};

// How a RAISE() of a trigger, or a failed step, ends the statement.
enum class TriggerFailure { Abort, Fail, Rollback };

class StoredTriggers {
public:
    // Turns a trigger's CREATE text into its program: the store translates it against
    // the schema of the moment.
    using Compile = std::function<bool(const std::string& database, const std::string& sql, TriggerProgram& program,
                                       std::string& error)>;

    explicit StoredTriggers(Compile compile) : m_compile(std::move(compile)) {}
    ~StoredTriggers();
    StoredTriggers(const StoredTriggers&) = delete;
    StoredTriggers& operator=(const StoredTriggers&) = delete;

    // Registers v2_raise() on db, the working copy, which the programs call for RAISE().
    bool Register(sqlite3* db, std::string& error);

    // The triggers: each table's of a database in the order they were made (the file's
    // in the order of its sqlite_master, then the temporary ones).
    void Clear(const std::string& database);
    void Add(const std::string& database, const std::string& table, const std::string& name, const std::string& sql);
    // Programs are translated again when next fired (the schema changed).
    void ForgetPrograms();

    bool Watches(const std::string& database, const std::string& table, TriggerEvent event) const;
    // COPY fires no triggers.
    void Enable(bool on) { m_enabled = on; }

    // Fires the triggers of the table for one row (oldRow for UPDATE and DELETE, newRow
    // for INSERT and UPDATE; changed: the columns an UPDATE sets). On Failed, error holds
    // the message and failure how it ends the statement.
    TriggerOutcome Fire(sqlite3* db, const std::string& database, const std::string& table, TriggerEvent event,
                        bool before, const TriggerRow* oldRow, const TriggerRow* newRow,
                        const std::vector<bool>& changed, std::string& error, TriggerFailure& failure);

    // While triggers run: how deep, and the conflict clause of the statement that fired
    // them, which overrides those of their steps (None: the steps' own).
    int Depth() const { return m_depth; }
    // v2_raise() tells what it was asked for (kind IGNORE, ABORT, FAIL or ROLLBACK).
    void Raise(const std::string& kind, const std::string& message)
    {
        m_raisedKind = kind;
        m_raisedMessage = message;
    }
    Conflict OuterConflict() const { return m_outerConflict; }

private:
    struct Step {
        sqlite3_stmt* statement = nullptr;
        // Each parameter: the row (0 NEW, 1 OLD) and column (-1 the rowid).
        std::vector<std::pair<int, int>> parameters;
    };
    struct Trigger {
        std::string name, sql;
        bool compiled = false;
        bool running = false;
        TriggerProgram program;
        std::unique_ptr<Step> when;
        std::vector<std::unique_ptr<Step>> steps;
    };
    using Key = std::pair<std::string, std::string>;  // folded database and table names

    bool Prepare(sqlite3* db, const std::string& sql, std::unique_ptr<Step>& step, std::string& error);
    bool CompileTrigger(sqlite3* db, const std::string& database, Trigger& trigger, std::string& error);
    static bool Bind(Step& step, const TriggerRow* newRow, const TriggerRow* oldRow);
    void FinalizeAll(Trigger& trigger);

    Compile m_compile;
    std::map<Key, std::vector<std::unique_ptr<Trigger>>> m_triggers;
    bool m_enabled = true;
    int m_depth = 0;
    Conflict m_outerConflict = Conflict::None;
    // What the last v2_raise() asked for; empty kind: none.
    std::string m_raisedKind, m_raisedMessage;
};

} // namespace v2
