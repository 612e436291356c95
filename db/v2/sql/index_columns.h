// The columns an index of a version-2 file covers.
#pragma once

#include <vector>

#include "db/v2/records/master_row.h"
#include "db/v2/records/table_def.h"

namespace v2 {

// The index's columns as positions in its table, in key order: from its CREATE INDEX
// text, or for an automatic index ("(t autoindex N)") from the table's UNIQUE and
// PRIMARY KEY constraints. False when the text cannot be read or names a column the
// table does not have.
bool IndexColumns(const MasterRow& index, const TableDef& table, std::vector<int>& columns);

} // namespace v2
