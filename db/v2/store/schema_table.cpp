// The module of the schema tables (see schema_table.h): an insert is a schema change in
// the file's pages; the transaction calls are the file's, as for its stored tables.
#include "db/v2/store/schema_table.h"

#include <cstring>
#include <sqlite3.h>

#include "db/v2/sql/sql_query.h"
#include "db/v2/store/stored_module.h"

namespace v2 {

namespace {

constexpr char kModuleName[] = "v2_schema";

// One is made per registration and shared by all tables of the module. It owns neither pointer.
struct Aux {
    const StoredTablesOf* tablesOf;
    const SchemaChanger* changer;
};

// SQLite sees only base, which must stay the first member: TableOf casts the pointer it hands back
// to the whole struct.
struct Table {
    sqlite3_vtab base;
    const Aux* aux = nullptr;
    std::string database;
};

Table* TableOf(sqlite3_vtab* base)
{
    return reinterpret_cast<Table*>(base);
}

// The database is looked up by name at each call, not kept, and the result may be null, which
// Update checks for.
StoredTables* TablesOf(sqlite3_vtab* base)
{
    Table& table = *TableOf(base);
    return (*table.aux->tablesOf)(table.database);
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** result, char** message)
{
    // The first three arguments are the module, database and table names; the table's own
    // arguments start at argv[3]. The message is allocated by SQLite's own function because SQLite
    // frees it.
    if (argc < 4) {
        *message = sqlite3_mprintf("a schema table names its database");
        return SQLITE_ERROR;
    }
    // Update reads its values by position in this column list, and SchemaChangeSql writes them in
    // the same order.
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(op, type, name, tbl_name, sql)");
    if (rc != SQLITE_OK)
        return rc;
    Table* table = new Table();
    table->aux = static_cast<const Aux*>(aux);
    // The argument comes as written: a quoted name.
    std::string database = argv[3];
    if (database.size() >= 2 && database.front() == '"' && database.back() == '"') {
        // Undoes QuoteName: "a""b" gives a"b, since after a quote is copied the one following it
        // is skipped.
        std::string unquoted;
        for (size_t i = 1; i + 1 < database.size(); ++i) {
            unquoted += database[i];
            if (database[i] == '"')
                ++i;  // a doubled quote stands for one
        }
        database = unquoted;
    }
    table->database = database;
    *result = &table->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* base)
{
    delete TableOf(base);
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    info->estimatedCost = 1;
    return SQLITE_OK;
}

// It holds no rows: what it is told is done at once.
int Open(sqlite3_vtab*, sqlite3_vtab_cursor** result)
{
    *result = new sqlite3_vtab_cursor();
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor)
{
    delete cursor;
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**)
{
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor*)
{
    return SQLITE_OK;
}

// At the end from the start, so a scan never asks for a row, and an UPDATE or DELETE on the table
// finds nothing to change.
int Eof(sqlite3_vtab_cursor*)
{
    return 1;
}

int Column(sqlite3_vtab_cursor*, sqlite3_context*, int)
{
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid)
{
    *rowid = 0;
    return SQLITE_OK;
}

std::string TextOf(sqlite3_value* value)
{
    // The text is fetched before its byte count, as SQLite requires, since the first call may
    // convert the value. NULL becomes an empty string.
    const unsigned char* text = sqlite3_value_text(value);
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_value_bytes(value))) : "";
}

int Update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* rowid)
{
    StoredTables* tables = TablesOf(base);
    std::string error = "no such database: " + TableOf(base)->database;
    // An insert passes seven values: a NULL old rowid, the new rowid, then the five columns at
    // argv[2] to argv[6]. A delete would pass one, and an update a rowid that is not NULL.
    if (argc == 7 && tables && sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        SchemaChange change;
        // Any word other than create means a drop.
        change.create = TextOf(argv[2]) == "create";
        change.type = TextOf(argv[3]);
        change.name = TextOf(argv[4]);
        change.tableName = TextOf(argv[5]);
        change.sql = TextOf(argv[6]);
        *rowid = 0;
        error.clear();
        // A DELETE's index entries still waiting go before an index or table may.
        if (tables->RemoveWaiting(error) && (*TableOf(base)->aux->changer)(*tables, change, error))
            return SQLITE_OK;
    }
    // SQLite frees zErrMsg itself, so it must come from sqlite3_mprintf. The "%s" keeps percent
    // signs in the error from being read as formats.
    sqlite3_free(base->zErrMsg);
    base->zErrMsg = sqlite3_mprintf("%s", error.c_str());
    return SQLITE_ERROR;
}

sqlite3_module MakeModule()
{
    sqlite3_module module;
    // Methods left null are ones the module does not offer, so this must come before the
    // assignments.
    std::memset(&module, 0, sizeof module);
    // SQLite looks at the savepoint methods only from version 2 on.
    module.iVersion = 2;
    module.xCreate = Connect;
    module.xConnect = Connect;
    module.xBestIndex = BestIndex;
    module.xDisconnect = Disconnect;
    module.xDestroy = Disconnect;
    module.xOpen = Open;
    module.xClose = Close;
    module.xFilter = Filter;
    module.xNext = Next;
    module.xEof = Eof;
    module.xColumn = Column;
    module.xRowid = Rowid;
    module.xUpdate = Update;
    stored::SetTransactionMethods<TablesOf>(module);
    return module;
}

// SQLite keeps this pointer while the module is registered, so the struct must be static.
const sqlite3_module kModule = MakeModule();

void FreeAux(void* aux)
{
    delete static_cast<Aux*>(aux);
}

} // namespace

bool RegisterSchemaTableModule(sqlite3* db, const StoredTablesOf* tablesOf, const SchemaChanger* changer,
                               std::string& error)
{
    // SQLite calls FreeAux when the connection closes and also when this registration fails, so
    // the failure path must not delete the Aux.
    if (sqlite3_create_module_v2(db, kModuleName, &kModule, new Aux{tablesOf, changer}, FreeAux) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

std::string SchemaTableName(const std::string& database)
{
    return "v2 schema of " + database;
}

std::string SchemaTableSql(const std::string& database)
{
    return "CREATE VIRTUAL TABLE temp." + QuoteName(SchemaTableName(database)) + " USING " + kModuleName + "("
        + QuoteName(database) + ")";
}

std::string SchemaChangeSql(const std::string& database, const SchemaChange& change)
{
    // The words create and drop must match what Update compares. Dropping index i of table t gives
    // VALUES('drop', 'index', 'i', 't', ...).
    return "INSERT INTO temp." + QuoteName(SchemaTableName(database)) + " VALUES(" + (change.create ? "'create'" : "'drop'")
        + ", " + QuoteText(change.type) + ", " + QuoteText(change.name) + ", " + QuoteText(change.tableName) + ", "
        + QuoteText(change.sql) + ")";
}

} // namespace v2
