// What an index of a version-2 file is, from its row of sqlite_master.
#pragma once

#include <string>
#include <vector>

#include "db/v2/records/master_row.h"
#include "db/v2/records/table_def.h"

namespace v2 {

struct IndexShape {
    std::vector<int> columns;            // positions in its table, in key order
    bool unique = false;
    Conflict conflict = Conflict::None;  // its constraint's or its own ON CONFLICT
};

// From the index's CREATE INDEX text, or for an automatic index ("(t autoindex N)",
// tableName as sqlite_master names its table) from the table's UNIQUE and PRIMARY KEY
// constraints. False when the text cannot be read or names a column the table does
// not have.
bool ShapeOfIndex(const MasterRow& index, const std::string& tableName, const TableDef& table, IndexShape& shape);

// Its columns alone, the table named as its text names it.
bool IndexColumns(const MasterRow& index, const TableDef& table, std::vector<int>& columns);

} // namespace v2
