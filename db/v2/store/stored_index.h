// CREATE INDEX and DROP INDEX on a table of a file served by its pages, carried out in
// the file itself: the index's tree built from the table's rows or freed, its row of
// sqlite_master added or removed and the schema cookie moved, all in the pager's open
// transaction, so that making an index costs the table's pages, not the file's, and
// SQLite 3, which cannot index a virtual table, is not asked to.
#pragma once

#include <cstdint>
#include <string>

#include "db/v2/image/database_reader.h"
#include "db/v2/store/stored_table.h"

namespace v2 {

class Pager;

// Builds index (its name, columns, UNIQUE and text set; its root is set here) over the
// rows of table and adds its sqlite_master row, which master receives.
bool CreateStoredIndex(Pager& pager, const StoredTable& table, StoredIndex& index, MasterRow& master,
                       std::string& error);

// Frees the index's tree and removes its sqlite_master row.
bool DropStoredIndex(Pager& pager, const MasterRow& master, std::string& error);

} // namespace v2
