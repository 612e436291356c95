// sqlite_master as the version-2 file holds it, for statements that read it: the
// stored CREATE texts, the 2.8 names of automatic indexes and the file's root pages,
// instead of the working copy's own schema. A virtual table of the working copy,
// filled when a statement reads it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/v2/database_reader.h"

struct sqlite3;

namespace v2 {

// The rows of the main schema (temp false) or of the temporary one, in order.
using MasterSource = std::function<bool(bool temp, std::vector<MasterRow>& rows, std::string& error)>;

// Makes the tables v2_master and v2_temp_master of db read their rows from source,
// which must outlive db.
bool RegisterMasterTables(sqlite3* db, const MasterSource* source, std::string& error);

} // namespace v2
