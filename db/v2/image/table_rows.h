// The b-tree entries of one table being written, with those of its indexes: every row
// the working copy holds, each unchanged row or cell with the bytes the file stored.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "db/v2/image/btree_entries.h"
#include "db/v2/image/database_reader.h"
#include "db/v2/records/table_def.h"

struct sqlite3;

namespace v2 {

struct IndexTarget {
    std::string name;
    std::vector<int> columns;  // positions among the table's columns
    bool unique = false;
    bool checkUnique = false;  // rows or the index changed, so uniqueness is checked again
    BtreeEntries* entries = nullptr;
};

struct TableTarget {
    std::string database = "main";               // the working copy's database holding it
    std::string workingName;                     // the table in the working copy
    const TableDef* definition = nullptr;        // as the 2.8 engine reads the text written
    uint32_t storedRoot = 0;                     // the same table in the file; 0 when new
    const TableDef* storedDefinition = nullptr;
    // The stored text is unchanged and no statement rebuilt the table: its rows line
    // up with the stored rows of the same rowid, and the rows no statement touched are
    // copied whole.
    bool sameRows = false;
    const std::set<int64_t>* changedRows = nullptr;  // rowids statements inserted or updated
    BtreeEntries* entries = nullptr;
    std::vector<IndexTarget> indexes;
};

// Fills the entries of the table and its indexes. reloadNeeded is set when a value
// written differs from what loading the file back gives the working copy (a number
// or blob written as its text); differs when the rows are not exactly the stored
// rows (one added, deleted, moved or with other bytes). False, with the reason, when a row cannot be stored:
// a value with a zero byte, a rowid outside 32 bits, a row too large, or two keys
// that the 2.8 engine takes for one in a unique index.
bool WriteTableRows(DatabaseReader& reader, sqlite3* db, const TableTarget& target, bool& reloadNeeded,
                    bool& differs, std::string& error);

} // namespace v2
