// sqlite_master as the version-2 file holds it, for statements that read it: the
// stored CREATE texts, the 2.8 names of automatic indexes and the file's root pages,
// instead of the working copy's own schema. A virtual table of the working copy,
// filled when a statement reads it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/v2/image/database_reader.h"

struct sqlite3;

namespace v2 {

// The rows of the schema of a database (main, temp or an attached one), in order.
using MasterSource = std::function<bool(const std::string& database, std::vector<MasterRow>& rows, std::string& error)>;

// Makes the table v2_master of db read its rows from source, which must outlive db:
// main's rows, or those of the database named by its argument (v2_master('temp')).
bool RegisterMasterTables(sqlite3* db, const MasterSource* source, std::string& error);

} // namespace v2
