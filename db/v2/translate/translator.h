// Turns a 2.8 statement into SQL for the SQLite 3 working copy that gives the 2.8
// engine's answer: every value stays the text the 2.8 engine stores, comparisons,
// sorting and grouping follow its numeric and text rules (through collations), and
// operators and functions are the 2.8 ones (SQL functions of the working copy).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/v2/translate/catalog.h"
#include "db/v2/sql/sql_tree.h"

struct sqlite3;

namespace v2 {

// The names the working copy knows the 2.8 comparisons by.
extern const char kNumericCollation[];  // numbers by value before other texts
extern const char kRecordCollation[];   // shorter first, then bytes: the order of compound results

struct Translation {
    // The statements to run on the working copy, in order; the last one's rows are
    // the statement's rows. Empty when the statement does nothing there.
    std::vector<std::string> statements;
    // The objects the statements create: each one's text in the working copy with
    // the 2.8 text that stands for it in the file.
    std::vector<std::pair<std::string, std::string>> texts;
    // A constraint failure of the statement that the 2.8 engine words its own way.
    bool createsUniqueIndex = false;
    // The rows its statements change are the statement's change count (not so for
    // the rows CREATE TABLE ... AS copies).
    bool countsChanges = true;
    // A COPY: the file it reads (as written), whose lines its statement takes from
    // v2_copy_field(), cut into fields by copyDelimiter for copyColumns columns.
    bool copies = false;
    std::string copyFile, copyDelimiter;
    size_t copyColumns = 0;
};

// The working copy's text of a stored 2.8 CREATE TABLE text: every column holds
// text, numeric columns compare by the numeric collation, the INTEGER PRIMARY KEY
// is SQLite 3's rowid alias, defaults are the 2.8 engine's texts; CHECK and
// REFERENCES, which the 2.8 engine does not enforce, are left out.
std::string WorkingTableSql(const TableDef& table, bool temp);

// The definition of the table's column in the working copy's text.
std::string WorkingColumnSql(const TableDef& table, size_t column);

struct TranslateOptions {
    // A stored CREATE text of a file being loaded, which the catalog already holds,
    // and whose rows the engine does not check again.
    bool loading = false;
    // A transaction is open: what an OR FAIL statement wrote before it failed stays.
    bool inTransaction = false;
    // The conflict algorithm its BEGIN ON CONFLICT named: it goes before a
    // constraint's own, after a statement's OR.
    Conflict transactionConflict = Conflict::None;
    // Whether the table (its name in SQL, database first) holds the largest rowid the
    // format has; none: never.
    std::function<bool(const std::string& table)> holdsLargestRowid;
    // How result columns that reference a column are named: TABLE.column, or the
    // column alone, instead of as written.
    bool fullColumnNames = false;
    bool shortColumnNames = false;
};

// Translates one statement. text is the SQL text the statement was read from. db
// is the working copy, for the checks that look at its rows (a unique index made
// over rows that already hold equal keys). False, with the 2.8 engine's message,
// when the statement cannot run.
bool Translate(const Statement& statement, const std::string& text, Catalog& catalog, sqlite3* db,
               Translation& out, std::string& error, const TranslateOptions& options = TranslateOptions());

// A trigger of a stored table, as the store runs it for each row it fires for: its
// WHEN condition and its steps, each a statement of its own in which NEW and OLD are
// parameters (:new<column>, :newrowid, :old<column>, :oldrowid; values as the row
// holds them) and RAISE a call of v2_raise(kind, message), which fails the step.
struct TriggerProgram {
    std::string name;
    std::string timing;                 // BEFORE or AFTER
    std::string event;                  // INSERT, UPDATE or DELETE
    std::vector<int> ofColumns;         // UPDATE OF: the columns that make it fire
    std::string when;                   // a query of one value; empty: it always fires
    std::vector<std::string> steps;
};

// Translates a CREATE TRIGGER statement on a table into its program. A body the 2.8
// engine would fail on when the trigger fires becomes a step that fails with its message.
// text: the trigger's CREATE text; database: where its table is (main, or an attached
// file's name).
bool TranslateTriggerProgram(const Statement& trigger, const std::string& text, const std::string& database,
                             Catalog& catalog, sqlite3* db, TriggerProgram& program, std::string& error);

// The columns of a view, typed and named as the 2.8 engine sees them.
bool ResolveView(CatalogTable& view, Catalog& catalog, std::string& error);

// The 2.8 engine's message for a key that is there already: "column a is not unique",
// "columns a, b are not unique", a long list cut with "...".
std::string NotUniqueMessage(const std::vector<std::string>& columns);

// The 2.8 engine's wording of a constraint error SQLite 3 reported for a statement.
std::string EngineMessage(const std::string& sqlite3Message, const Translation& translation, Catalog& catalog);

} // namespace v2
