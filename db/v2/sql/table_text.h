// What a stored CREATE TABLE text means: the table the 2.8 engine reads from it.
#pragma once

#include <string>

#include "db/v2/records/table_def.h"

namespace v2 {

// Reads a stored CREATE TABLE text the way the 2.8 engine does; false when it cannot.
// Besides the grammar, it refuses what the engine refuses when it loads the text
// (a duplicate column, a second primary key, a key naming no column, a foreign key
// whose column lists do not fit), since such a table vanishes when a file is opened.
bool ParseTableDef(const std::string& sql, TableDef& table, std::string& error);

// How SQL names the rowid of the table: the first of _rowid_, rowid and oid that no
// column takes; when they take all three, its INTEGER PRIMARY KEY (quoted); else empty.
std::string RowidName(const TableDef& table);

} // namespace v2
