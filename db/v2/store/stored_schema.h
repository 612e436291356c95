// Schema changes carried out in the pages of a file served by them, in the pager's open
// transaction: CREATE INDEX and DROP INDEX (the index's tree built from the table's rows
// or freed), and the rows of sqlite_master for the tables and views made and dropped;
// each moves the schema cookie. So
// an index costs the table's pages, not the file's, and SQLite 3, which cannot index a
// virtual table, is not asked to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/v2/image/database_reader.h"
#include "db/v2/store/progress.h"
#include "db/v2/store/stored_table.h"

namespace v2 {

class Pager;

// Builds index (its name, columns, UNIQUE and text set; its root is set here) over the
// rows of table and adds its sqlite_master row, which master receives. progress hears
// of the rows done and may stop the build, which then leaves nothing.
bool CreateStoredIndex(Pager& pager, const StoredTable& table, StoredIndex& index, MasterRow& master,
                       const ProgressReport& progress, std::string& error);

// Frees the index's tree and removes its sqlite_master row.
bool DropStoredIndex(Pager& pager, const MasterRow& master, std::string& error);

// Writes into page 1 the meta values that differ from stored, but the schema cookie and
// the file format: the settings the file keeps (cache size, synchronous, temp store).
bool StoreSettings(Pager& pager, const int32_t* meta, const int32_t* stored, std::string& error);

// Writes each row into sqlite_master in place of the row of its rowid (their trees
// stay as they are).
bool RewriteMasterRows(Pager& pager, const std::vector<MasterRow>& rows, std::string& error);

// Rewrites every row of the table rooted at root, of columns columns, with its fields
// as reshape makes them (each the stored text, none for NULL).
using ReshapeRow = std::function<void(std::vector<std::optional<std::string>>& fields)>;
bool RewriteTableRows(Pager& pager, uint32_t root, size_t columns, const ReshapeRow& reshape, std::string& error);

// Makes sqlite_master hold rows instead of what it holds now (before): each row of
// before that rows lacks is removed, with the tree of its table or index freed; each
// row of rows that before lacks is added under its rowid, a table or index given a new
// empty tree (its root set in rows).
bool ReplaceMasterRows(Pager& pager, const std::vector<MasterRow>& before, std::vector<MasterRow>& rows,
                       std::string& error);

} // namespace v2
