// The tables of a version-2 file as SQLite 3 sees them without loading them: each a
// virtual table whose scans walk the table's b-tree page by page, whose rowid and
// indexed-column constraints seek the stored trees (in the key order of the file's
// indexes, which is the order of the 2.8 comparisons), and whose changes go into the
// trees in the file's open transaction, with the 2.8 engine's rules for NOT NULL,
// UNIQUE, the INTEGER PRIMARY KEY and conflict clauses. Nothing of a table is held in
// memory but the pages on the way to the rows a statement reads or changes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/v2/image/database_reader.h"
#include "db/v2/records/table_def.h"

struct sqlite3;

namespace v2 {

class Pager;
class StoredTriggers;

struct StoredIndex {
    std::string name;
    uint32_t root = 0;
    std::vector<int> columns;            // positions among the table's columns
    bool unique = false;
    Conflict conflict = Conflict::None;  // its constraint's or its own ON CONFLICT
    std::string sql;                     // its stored CREATE INDEX text; empty for an automatic one
};

struct StoredTable {
    std::string name;
    uint32_t root = 0;
    TableDef definition;
    std::vector<StoredIndex> indexes;
};

// The stored tables of one file, and what their changes share: the file's pager and
// its savepoints, and what the statement being run says about conflicts.
class StoredTables {
public:
    explicit StoredTables(Pager& pager) : m_pager(pager) {}
    StoredTables(const StoredTables&) = delete;
    StoredTables& operator=(const StoredTables&) = delete;

    Pager& Pages() { return m_pager; }

    // The database of the working copy the file is (main, or the name it was attached
    // as), and the triggers its tables' changes fire; none: no triggers run.
    std::string database = "main";
    StoredTriggers* triggers = nullptr;

    StoredTable* Find(const std::string& name);
    void Add(StoredTable table);  // replaces a table of the same name
    void Remove(const std::string& name);
    void Clear()
    {
        m_tables.clear();
        ++m_version;
    }
    const std::map<std::string, StoredTable>& All() const { return m_tables; }

    // Moves whenever a table is added or removed, so that what found one finds it again.
    uint64_t Version() const { return m_version; }

    // Whether the 2.8 statement being run names its conflict clause: then it overrides
    // the constraints' own, as OR ABORT does too.
    bool explicitConflict = false;
    // What the statement's changes leave to the store: rows a conflict clause skipped,
    // which SQLite 3 counted as changes; a constraint whose clause is ROLLBACK failed.
    int64_t skippedRows = 0;
    bool rollbackWanted = false;
    // The statement changes rows: its scans note the pages they find them on.
    bool changing = false;
    // A constraint whose clause is FAIL failed inside a transaction: what the statement
    // changed before stays.
    bool keepStatement = false;

    // The working copy's transaction and savepoints, as the module is told of them by
    // each of the file's tables, kept once for the file on the pager. Begin fails when
    // another name of the same file holds the pager's transaction: the file is locked.
    // A rollback drops the index entries waiting to go (see below).
    bool Begin();
    void Commit();
    void Rollback();
    bool Savepoint(int level);
    void Release(int level);
    void RollbackTo(int level);

    // The index entries of rows a DELETE removed wait until the statement has removed
    // them all, or until something else reads or changes the file's trees, and then go
    // in key order: a DELETE of many rows passes each page of an index once instead of
    // once for each row. RemoveWaiting removes them (the module calls it before any
    // other read or change and at the end of each statement); when that fails part way,
    // the transaction's changes are dropped whole and rollbackWanted is set.
    // Defer removes what waits first once it holds many megabytes of keys. Why removing
    // failed is kept for the statement's message: SQLite 3 does not pass on what a
    // savepoint's release says.
    bool Defer(uint32_t indexRoot, std::string_view key, std::string& error);
    bool RemoveWaiting(std::string& error);
    std::string removalFailure;

private:
    struct Waiting {
        uint32_t root;
        uint32_t offset, size;  // in m_waitingKeys
    };

    void DropWaiting();

    Pager& m_pager;
    std::string m_waitingKeys;
    std::vector<Waiting> m_waiting;
    std::map<std::string, StoredTable> m_tables;  // by folded name
    uint64_t m_version = 0;
    int m_transaction = -1;                        // the pager's savepoint of the working transaction
    std::map<int, int> m_savepoints;               // SQLite 3's savepoint levels to the pager's
};

// The stored tables of a database of the working copy (main, or an attached one's
// name); null when it has none.
using StoredTablesOf = std::function<StoredTables*(const std::string& database)>;

// Registers the module v2_stored on db: CREATE VIRTUAL TABLE t USING v2_stored serves
// the stored table t of its database. tablesOf must outlive db.
bool RegisterStoredTableModule(sqlite3* db, const StoredTablesOf* tablesOf, std::string& error);

// The CREATE VIRTUAL TABLE text of a stored table in the working copy.
std::string StoredTableSql(const std::string& name);

} // namespace v2
