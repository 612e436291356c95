// The sqlite_master statements read: the file's own texts and root pages (see master_table.h).
#include "db/v2/store/master_table.h"

#include <cstring>
#include <sqlite3.h>

namespace v2 {

namespace {

// Serves schema rows from a callback as a read-only virtual table. BestIndex turns the hidden
// database column into an argument, and Filter passes that name to the source and copies the rows
// into the cursor. Next, Eof, Column and Rowid then walk this snapshot without calling the source
// again. The module record holds only a pointer to the source, and each connected table points to
// that record.
struct MasterModule {
    const MasterSource* source;
};

// SQLite sees only base, which must stay the first member for the casts back to MasterTable to
// hold; the same goes for MasterCursor.
struct MasterTable {
    sqlite3_vtab base;
    const MasterModule* module;
};

struct MasterCursor {
    sqlite3_vtab_cursor base;
    std::vector<MasterRow> rows;
    size_t row = 0;
};

int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** table, char**)
{
    const int rc = sqlite3_declare_vtab(
        db, "CREATE TABLE x(type text, name text, tbl_name text, rootpage integer, sql text, database hidden)");
    if (rc != SQLITE_OK)
        return rc;
    MasterTable* made = new MasterTable();
    made->module = static_cast<const MasterModule*>(aux);
    *table = &made->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table)
{
    delete reinterpret_cast<MasterTable*>(table);
    return SQLITE_OK;
}

constexpr int kDatabaseColumn = 5;

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    // The argument names the database.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.iColumn != kDatabaseColumn)
            continue;
        // Refusing this plan makes the planner look for one where the name is known, for instance
        // with the joined table that supplies it read first. Accepting it would read main instead.
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            return SQLITE_CONSTRAINT;
        info->aConstraintUsage[i].argvIndex = 1;
        // SQLite must not check the equality again: Column answers NULL for this column, so the
        // check would drop the rows.
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
    }
    info->estimatedCost = 100;
    info->estimatedRows = 100;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    *cursor = &(new MasterCursor())->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<MasterCursor*>(cursor);
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base, int named, const char*, int, sqlite3_value** argv)
{
    MasterCursor* cursor = reinterpret_cast<MasterCursor*>(base);
    const MasterModule* module = reinterpret_cast<MasterTable*>(base->pVtab)->module;
    // SQLite may filter one cursor repeatedly, as in the inner loop of a join, so the earlier rows
    // go first.
    cursor->rows.clear();
    cursor->row = 0;
    std::string error;
    // With no argument, or a NULL one, the name falls back to main.
    const unsigned char* database = named ? sqlite3_value_text(argv[0]) : nullptr;
    if ((*module->source)(database ? reinterpret_cast<const char*>(database) : "main", cursor->rows, error))
        return SQLITE_OK;
    // SQLite frees zErrMsg itself, so the text must come from its own allocator, and an older
    // message is released before being replaced.
    sqlite3_free(base->pVtab->zErrMsg);
    base->pVtab->zErrMsg = sqlite3_mprintf("%s", error.c_str());
    return SQLITE_ERROR;
}

int Next(sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<MasterCursor*>(base)->row;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base)
{
    const MasterCursor* cursor = reinterpret_cast<MasterCursor*>(base);
    return cursor->row >= cursor->rows.size();
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    const MasterCursor* cursor = reinterpret_cast<MasterCursor*>(base);
    const MasterRow& row = cursor->rows[cursor->row];
    auto text = [context](const std::string& value) {
        sqlite3_result_text(context, value.data(), int(value.size()), SQLITE_TRANSIENT);
    };
    switch (column) {
    case 0: text(row.type); break;
    case 1: text(row.name); break;
    case 2: text(row.tableName); break;
    // The root page goes out as decimal text, page 5 as '5', although the column is declared
    // integer.
    case 3: text(std::to_string(row.rootPage)); break;
    case kDatabaseColumn: sqlite3_result_null(context); break;
    default:
        if (row.hasSql)
            text(row.sql);
        else
            sqlite3_result_null(context);
        break;
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    const MasterCursor* cursor = reinterpret_cast<MasterCursor*>(base);
    *rowid = cursor->rows[cursor->row].rowid;
    return SQLITE_OK;
}

sqlite3_module MakeModule()
{
    // Methods left null are ones the table does not offer; without xUpdate it cannot be written.
    sqlite3_module module;
    std::memset(&module, 0, sizeof module);
    // No xCreate: the table exists by its module's name alone and is in no schema.
    module.xConnect = Connect;
    module.xBestIndex = BestIndex;
    module.xDisconnect = Disconnect;
    module.xOpen = Open;
    module.xClose = Close;
    module.xFilter = Filter;
    module.xNext = Next;
    module.xEof = Eof;
    module.xColumn = Column;
    module.xRowid = Rowid;
    return module;
}

// SQLite keeps the pointer to this structure, so it has static lifetime.
const sqlite3_module kModule = MakeModule();

void FreeModule(void* module)
{
    delete static_cast<MasterModule*>(module);
}

} // namespace

bool RegisterMasterTables(sqlite3* db, const MasterSource* source, std::string& error)
{
    // SQLite calls FreeModule even when registration fails, so the new record needs no delete
    // here.
    if (sqlite3_create_module_v2(db, "v2_master", &kModule, new MasterModule{source}, FreeModule) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

} // namespace v2
