// Schema changes of a file served by its pages, made through the working copy: each
// is a row inserted into the file's schema table, temp."v2 schema of DATABASE", so
// that it happens inside the working copy's transaction and savepoints, which the
// file's pager follows, and is undone with them.
#pragma once

#include <functional>
#include <string>

#include "db/v2/store/stored_table.h"

struct sqlite3;

namespace v2 {

struct SchemaChange {
    bool create = true;     // else a drop
    std::string type;       // table, index, view or trigger
    std::string name;
    std::string tableName;  // an index's or trigger's table
    std::string sql;        // created: its 2.8 text
};

// Carries a change out in the file's pages (StoredTables::Pages()).
using SchemaChanger = std::function<bool(StoredTables& tables, const SchemaChange& change, std::string& error)>;

// Registers the module v2_schema on db; tablesOf and changer must outlive db.
bool RegisterSchemaTableModule(sqlite3* db, const StoredTablesOf* tablesOf, const SchemaChanger* changer,
                               std::string& error);

// The name of a file's schema table, and the statement that makes it (in temp).
std::string SchemaTableName(const std::string& database);
std::string SchemaTableSql(const std::string& database);

// The statement that makes a change: an INSERT into the database's schema table.
std::string SchemaChangeSql(const std::string& database, const SchemaChange& change);

} // namespace v2
