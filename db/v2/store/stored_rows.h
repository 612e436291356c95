// The rows of a stored table in its trees: a row's record and fields, the entries of
// its indexes, and what finds and removes them. The stored-table module reads and
// writes rows through these, and so does the building of an index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/v2/btree/entry_place.h"
#include "db/v2/store/stored_table.h"

namespace v2 {

class Pager;

// The fields of a row: each one's stored bytes, its terminating zero included;
// empty for NULL.
using RowFields = std::vector<std::string>;

// A table's key of a rowid, and the rowid an entry's key ends with.
std::string RowKey(int32_t rowid);
int32_t RowidOfKey(const std::string& key);

// The entry of a row in an index: the key part of each indexed column, then the rowid.
std::string EntryKey(const TableDef& table, const StoredIndex& index, const RowFields& fields, int32_t rowid,
                     bool* hasNull = nullptr, bool withRowid = true);

// The stored record of a row; found tells whether there is one. place, when given,
// gets where the row's entry is, for changing it next. page, when given, is a page of
// the table's tree (as the pager's reshape count vouches) that likely holds the row:
// it is looked at first.
bool ReadRecord(Pager& pager, const StoredTable& table, int32_t rowid, bool& found, std::string& data,
                std::string& error, EntryPlace* place = nullptr, uint32_t page = 0);

// The same row's fields; record, when given, gets the record too.
bool ReadFields(Pager& pager, const StoredTable& table, int32_t rowid, bool& found, RowFields& fields,
                std::string& error, std::string* record = nullptr, EntryPlace* place = nullptr,
                uint32_t page = 0);

// Removes a row and its index entries; fields, when given, are the row's, and place
// where ReadFields found it. waiting, when given, takes the index entries to remove
// later (see StoredTables::Defer).
bool DeleteRow(Pager& pager, const StoredTable& table, int32_t rowid, std::string& error,
               const RowFields* fields = nullptr, const EntryPlace* place = nullptr, StoredTables* waiting = nullptr);

// A new row's rowid as the 2.8 engine takes it: one past the largest, or, once the
// largest the format has is taken, a random one not in use.
bool NewRowid(Pager& pager, const StoredTable& table, int32_t& rowid, std::string& error);

// The rows of other rowids an index already has the key of.
bool Holders(Pager& pager, const std::string& prefix, const StoredIndex& index, int32_t self, int32_t other,
             std::vector<int32_t>& rowids, std::string& error);

// The engine's message for a key the index holds already.
std::string NotUnique(const TableDef& table, const StoredIndex& index);

// An index of the table as its row of sqlite_master describes it: an automatic one by
// the constraint its name numbers, another by the columns its CREATE INDEX text names.
// False when it covers none of the table's columns.
bool DescribeIndex(const MasterRow& row, const std::string& tableName, const TableDef& table, StoredIndex& index);

// The entry of a row in one of its table's indexes, from the row's stored record.
bool IndexEntryOf(const StoredTable& table, const StoredIndex& index, int32_t rowid, const std::string& record,
                  std::string& key, std::string& error);

} // namespace v2
