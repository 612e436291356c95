// The inside of the stored-table module (see stored_table.h), shared by its parts: the
// virtual table and its cursor, the scans (stored_scan.cpp) and the writer of a row
// under the 2.8 rules (stored_write.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

#include "db/v2/btree/btree_cursor.h"
#include "db/v2/records/record_reader.h"
#include "db/v2/store/stored_table.h"

namespace v2 {
namespace stored {

// How a scan finds its rows, kept in idxNum: the kind, which bounds its arguments
// give, the direction, and the index it walks.
enum Plan : int {
    kScan = 0,
    kRowidEqual = 1,
    kRowidRange = 2,
    kIndexEqual = 3,
    kIndexRange = 4,
    kIndexEntries = 5,  // as many rows as the smallest tree has entries: for a statement that reads no column
    kKindMask = 0x0f,
    kLower = 0x10,
    kUpper = 0x20,
    kDescending = 0x40,
    kIndexShift = 8,
};

struct Table {
    sqlite3_vtab base;
    sqlite3* db = nullptr;
    StoredTables* tables = nullptr;
    std::string name;
    // Found once per change of the file's tables, not for every value read.
    const StoredTable* stored = nullptr;
    uint64_t storedVersion = 0;
    // The pages a change statement's scan found its rows on (rowid, page; the rowids
    // ascending), noted at the pager's reshape count given: while it stays, the change
    // looks for each row on its page first instead of going down from the root.
    std::vector<std::pair<int32_t, uint32_t>> rowPages;
    uint64_t rowPagesReshapes = 0;
};

struct Cursor {
    sqlite3_vtab_cursor base;
    std::unique_ptr<BtreeCursor> rows;
    std::unique_ptr<BtreeCursor> index;  // index plans
    int plan = kScan;
    int64_t lowerRowid = INT64_MIN;      // rowid ranges: rows past them end the scan
    int64_t upperRowid = INT64_MAX;
    std::string lowerKey, upperKey;      // index plans: entries whose key part passes them end the scan
    int64_t count = 0, entries = 0;      // entries plans: the entries counted, and stepped over
    bool eof = true;
    int32_t rowid = 0;
    std::string key;  // the entry's, kept for its buffer
    std::string record;
    RecordView view;
    bool parsed = false;
};

Table* TableOf(sqlite3_vtab* base);
Cursor* CursorOf(sqlite3_vtab_cursor* base);
int Fail(sqlite3_vtab* base, const std::string& message, int code = SQLITE_ERROR);
// The stored table the virtual table serves, found again after its file's tables changed.
const StoredTable* Stored(sqlite3_vtab* base);
// A rowid a value stands for, where it is a whole number in the format's range.
bool RowidOf(sqlite3_value* value, int64_t& rowid);

// The transaction methods of a module whose tables change a file's pages: they tell
// the file's stored tables (found by tablesOf; none: nothing to tell) of the working
// copy's transaction and savepoints.
template <StoredTables* (*tablesOf)(sqlite3_vtab*)>
void SetTransactionMethods(sqlite3_module& module)
{
    // The engine's answer when another name of the same file holds its transaction.
    static const auto locked = [](sqlite3_vtab* base) {
        sqlite3_free(base->zErrMsg);
        base->zErrMsg = sqlite3_mprintf("database is locked");
        return SQLITE_BUSY;
    };
    module.xBegin = [](sqlite3_vtab* base) {
        StoredTables* tables = tablesOf(base);
        return !tables || tables->Begin() ? SQLITE_OK : locked(base);
    };
    // What a statement left waiting goes before its end, and before the commit.
    static const auto removeWaiting = [](sqlite3_vtab* base, StoredTables* tables) {
        std::string error;
        if (!tables || tables->RemoveWaiting(error))
            return SQLITE_OK;
        sqlite3_free(base->zErrMsg);
        base->zErrMsg = sqlite3_mprintf("%s", error.c_str());
        return SQLITE_ERROR;
    };
    module.xSync = [](sqlite3_vtab* base) { return removeWaiting(base, tablesOf(base)); };
    module.xCommit = [](sqlite3_vtab* base) {
        if (StoredTables* tables = tablesOf(base))
            tables->Commit();
        return SQLITE_OK;
    };
    module.xRollback = [](sqlite3_vtab* base) {
        if (StoredTables* tables = tablesOf(base))
            tables->Rollback();
        return SQLITE_OK;
    };
    module.xSavepoint = [](sqlite3_vtab* base, int level) {
        StoredTables* tables = tablesOf(base);
        if (const int rc = removeWaiting(base, tables); rc != SQLITE_OK)
            return rc;
        return !tables || tables->Savepoint(level) ? SQLITE_OK : locked(base);
    };
    module.xRelease = [](sqlite3_vtab* base, int level) {
        StoredTables* tables = tablesOf(base);
        if (const int rc = removeWaiting(base, tables); rc != SQLITE_OK)
            return rc;
        if (tables)
            tables->Release(level);
        return SQLITE_OK;
    };
    module.xRollbackTo = [](sqlite3_vtab* base, int level) {
        if (StoredTables* tables = tablesOf(base))
            tables->RollbackTo(level);
        return SQLITE_OK;
    };
}

// stored_scan.cpp
// The rows of the table, as many as its smallest tree has entries (an index, else the table's own).
bool CountRows(Pager& pager, const StoredTable& stored, uint64_t& count, std::string& error);
int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info);
int Open(sqlite3_vtab* base, sqlite3_vtab_cursor** result);
int Close(sqlite3_vtab_cursor* base);
int Filter(sqlite3_vtab_cursor* base, int plan, const char* planText, int argc, sqlite3_value** argv);
int Next(sqlite3_vtab_cursor* base);
int Eof(sqlite3_vtab_cursor* base);
int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column);
int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid);

// stored_write.cpp
int Update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* outRowid);

} // namespace stored
} // namespace v2
