// What the statements run on the working copy mean for the version-2 file, seen
// while SQLite 3 prepares them (through its authorizer) and before they run.
#pragma once

#include <map>
#include <set>
#include <string>

#include "db/v2/sql/sql_tokenizer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace v2 {

// What a VACUUM statement works on.
enum class VacuumTarget {
    None,   // not a VACUUM
    File,   // the file itself (main, named or not)
    Into,   // VACUUM ... INTO: a new file, this one left alone
    Other,  // a temporary or attached database
};

VacuumTarget VacuumTargetOf(const char* sql);

class StatementWatch {
public:
    StatementWatch() = default;
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

    // Starts watching db, the working copy.
    void Watch(sqlite3* db);

    // Before each statement is prepared.
    void StartStatement();
    // A statement prepared before runs again: it writes what it wrote then.
    void Replay(const std::set<std::string>& written) { m_written = written; }

    // With the prepared statement: false, with the reason, when it asks for what a
    // version-2 file cannot hold: ANALYZE, whose statistics table is SQLite 3's own.
    bool Check(std::string& error) const;

    // Counts the statements prepared that may change the schema, the temporary one
    // included: those that create, drop or alter objects, and those that end a
    // transaction or go back to a savepoint, which can undo that.
    unsigned SchemaChanges() const { return m_schemaChanges; }

    // The databases (main, temp, attached ones, by the working copy's names) the
    // statements prepared since StartStatement write to.
    const std::set<std::string>& WrittenDatabases() const { return m_written; }

private:
    static int OnAuthorize(void* self, int action, const char* first, const char* second, const char* database,
                           const char* inside);

    sqlite3* m_db = nullptr;
    bool m_analyzes = false;
    unsigned m_schemaChanges = 0;
    std::set<std::string> m_written;
};


} // namespace v2
