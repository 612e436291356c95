// The virtual table module that serves a file's tables from their b-trees (see
// stored_table.h): connecting its tables, the transactions of the file they share,
// and the registry of a file's stored tables. Scans are in stored_scan.cpp, the writer
// of a row in stored_write.cpp.
#include "db/v2/store/stored_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

#include "db/v2/btree/btree_edit.h"
#include "db/v2/btree/btree_search.h"
#include "db/v2/pages/pager.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/store/stored_module.h"
#include "db/v2/translate/translator.h"

namespace v2 {
namespace stored {

// Presents the trees of a file to SQLite as virtual tables and keeps one transaction state for all
// of them. RegisterStoredTableModule has to run first; Connect then resolves a database and a
// table name through a StoredTables registry and declares the columns, and later calls reach that
// registry through Table. SQLite reports transactions and savepoints table by table, so
// StoredTables folds repeated calls into one pager savepoint. Index entries of deleted rows
// collect in the registry and are removed in sorted order, or forgotten when a rollback brings the
// rows back.
Table* TableOf(sqlite3_vtab* base)
{
    return reinterpret_cast<Table*>(base);
}

// SQLite hands back the base pointer it was given, so the cast holds only while the base is the
// first member of Cursor.
Cursor* CursorOf(sqlite3_vtab_cursor* base)
{
    return reinterpret_cast<Cursor*>(base);
}

int Fail(sqlite3_vtab* base, const std::string& message, int code)
{
    // SQLite releases zErrMsg with sqlite3_free, so the text must come from sqlite3_mprintf, and
    // an earlier message is freed before it is replaced. The "%s" keeps a percent sign in the
    // message from being read as a format.
    sqlite3_free(base->zErrMsg);
    base->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return code;
}

const StoredTable* Stored(sqlite3_vtab* base)
{
    Table* table = TableOf(base);
    // The pointer leads into the registry's map and may dangle once a table is removed, so it is
    // looked up again whenever the version has moved. Found at version 3, it is used until an Add,
    // Remove or Clear makes that 4.
    if (!table->stored || table->storedVersion != table->tables->Version()) {
        table->stored = table->tables->Find(table->name);
        table->storedVersion = table->tables->Version();
    }
    if (!table->stored)
        Fail(base, "no stored table " + table->name);
    return table->stored;
}

// A rowid a value stands for, where it is a whole number in the format's range.
bool RowidOf(sqlite3_value* value, int64_t& rowid)
{
    // The numeric type is asked for so that text such as '12' counts as the integer 12.
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
        rowid = sqlite3_value_int64(value);
        return true;
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        // 3.0 passes and 3.5 does not. The bound lies below 2^63, about 9.22e18, so the cast to
        // int64_t cannot overflow; infinities fail it too.
        if (number != std::floor(number) || std::fabs(number) > 9.0e18)
            return false;
        rowid = int64_t(number);
        return true;
    }
    default:
        return false;
    }
}

} // namespace stored

namespace {

using namespace stored;

constexpr char kModuleName[] = "v2_stored";

// Columns id (the integer primary key), name (text) and price (not text) are declared, quoting
// aside, as id INTEGER, name TEXT and price TEXT with kNumericCollation. That collation makes
// SQLite compare the stored text of such columns by the numeric rules.
std::string DeclarationOf(const TableDef& table)
{
    std::string sql = "CREATE TABLE x(";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        sql += (i ? ", " : "") + QuoteName(column.name);
        if (int(i) == table.integerPrimaryKey)
            sql += " INTEGER";
        else
            sql += column.isText ? " TEXT" : std::string(" TEXT COLLATE ") + kNumericCollation;
        // Columns an INSERT leaves out take their 2.8 default text.
        if (column.hasDefault && int(i) != table.integerPrimaryKey)
            sql += " DEFAULT " + (column.defaultIsNull ? std::string("NULL") : QuoteText(column.defaultValue));
    }
    return sql + ")";
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** result, char** message)
{
    const StoredTablesOf& tablesOf = *static_cast<const StoredTablesOf*>(aux);
    // SQLite passes the module's name, the database's name and the table's name as the first three
    // arguments.
    StoredTables* tables = argc > 2 ? tablesOf(argv[1]) : nullptr;
    const StoredTable* stored = tables ? tables->Find(argv[2]) : nullptr;
    if (!stored) {
        *message = sqlite3_mprintf("no stored table %s", argc > 2 ? argv[2] : "");
        return SQLITE_ERROR;
    }
    int rc = sqlite3_declare_vtab(db, DeclarationOf(stored->definition).c_str());
    // Tells SQLite that the module handles conflict clauses itself. SQLite accepts this setting
    // only during xCreate or xConnect.
    if (rc == SQLITE_OK)
        rc = sqlite3_vtab_config(db, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
    if (rc != SQLITE_OK)
        return rc;
    // Allocated after everything that can fail, so the error returns above have nothing to free.
    Table* table = new Table();
    table->db = db;
    table->tables = tables;
    table->name = argv[2];
    *result = &table->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* base)
{
    delete TableOf(base);
    return SQLITE_OK;
}

StoredTables* TablesOf(sqlite3_vtab* base)
{
    return TableOf(base)->tables;
}

// The store's ALTER TABLE renames a table in the file's pages: a rename of the
// virtual table alone would leave the file's name behind.
int Rename(sqlite3_vtab* base, const char*)
{
    return Fail(base, "a table of a version 2 database cannot be renamed this way");
}

sqlite3_module MakeModule()
{
    sqlite3_module module;
    std::memset(&module, 0, sizeof module);
    // Version 2 is what makes SQLite look at the savepoint methods of a module.
    module.iVersion = 2;
    // Creating and connecting are the same because the table already exists in the file. For the
    // same reason xDestroy only frees the Table, and dropping the virtual table leaves the stored
    // one alone.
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
    module.xRename = Rename;
    SetTransactionMethods<TablesOf>(module);
    return module;
}

// SQLite keeps the pointer to the module, so it has to last as long as any connection it is
// registered on.
const sqlite3_module kModule = MakeModule();

} // namespace

StoredTable* StoredTables::Find(const std::string& name)
{
    const auto found = m_tables.find(FoldName(name));
    return found == m_tables.end() ? nullptr : &found->second;
}

void StoredTables::Add(StoredTable table)
{
    // The key is taken first, as the move below empties table.name.
    const std::string key = FoldName(table.name);
    m_tables[key] = std::move(table);
    ++m_version;
}

void StoredTables::Remove(const std::string& name)
{
    m_tables.erase(FoldName(name));
    ++m_version;
}

bool StoredTables::Begin()
{
    // The first table of a transaction takes the pager savepoint and makes this object the holder.
    // With three tables in one transaction, the second and third calls find m_transaction set and
    // change nothing.
    if (m_pager.Holder() && m_pager.Holder() != this)
        return false;
    if (!m_pager.InTransaction())
        m_pager.Begin();
    if (m_transaction < 0) {
        m_transaction = m_pager.Savepoint();
        m_pager.SetHolder(this);
    }
    return true;
}

void StoredTables::Commit()
{
    // Only the savepoint is released; the pager's own transaction is not committed here. Calls for
    // further tables find -1 and pass.
    if (m_transaction >= 0) {
        m_pager.Release(m_transaction);
        m_pager.SetHolder(nullptr);
    }
    m_transaction = -1;
    m_savepoints.clear();
}

void StoredTables::Rollback()
{
    // The rows whose entries wait are about to come back, so their index entries must stay in the
    // trees.
    DropWaiting();
    if (m_transaction >= 0) {
        m_pager.RollbackTo(m_transaction);
        m_pager.Release(m_transaction);
        m_pager.SetHolder(nullptr);
    }
    m_transaction = -1;
    m_savepoints.clear();
    keepStatement = false;
}

bool StoredTables::Savepoint(int level)
{
    if (m_transaction < 0 && !Begin())
        return false;
    // Only the first call for a level takes a pager savepoint. A later one would miss what changed
    // in between.
    if (!m_savepoints.count(level))
        m_savepoints[level] = m_pager.Savepoint();
    return true;
}

void StoredTables::Release(int level)
{
    const auto from = m_savepoints.lower_bound(level);
    if (from == m_savepoints.end())
        return;
    // Releasing a level ends the deeper ones too. With levels 0, 1 and 2 at pager savepoints 3, 4
    // and 6, Release(1) releases 4, which must cover 6 as well, and keeps level 0.
    int earliest = from->second;
    for (auto at = from; at != m_savepoints.end(); ++at)
        earliest = std::min(earliest, at->second);
    m_pager.Release(earliest);
    m_savepoints.erase(from, m_savepoints.end());
}

void StoredTables::RollbackTo(int level)
{
    const auto found = m_savepoints.find(level);
    if (found == m_savepoints.end())
        return;
    // A FAIL keeps what the statement did before it.
    if (keepStatement) {
        keepStatement = false;
        return;
    }
    DropWaiting();
    m_pager.RollbackTo(found->second);
    // The level itself stays open and can be rolled back to again; only the deeper ones are gone.
    m_savepoints.erase(std::next(found), m_savepoints.end());
}

bool StoredTables::Defer(uint32_t indexRoot, std::string_view key, std::string& error)
{
    constexpr size_t kMostWaiting = 16 << 20;  // bytes of keys: the entries of a million rows or so
    if (m_waitingKeys.size() + key.size() > kMostWaiting && !RemoveWaiting(error))
        return false;
    // Offsets are kept instead of pointers because the string may move as it grows. Keys of 10 and
    // 12 bytes get offsets 0 and 10.
    m_waiting.push_back({indexRoot, uint32_t(m_waitingKeys.size()), uint32_t(key.size())});
    m_waitingKeys.append(key);
    return true;
}

bool StoredTables::RemoveWaiting(std::string& error)
{
    if (m_waiting.empty())
        return true;
    const auto key = [this](const Waiting& entry) {
        return std::string_view(m_waitingKeys).substr(entry.offset, entry.size);
    };
    // Sorted by tree first, then in key order within the tree, so that one index is finished
    // before the next is begun.
    std::sort(m_waiting.begin(), m_waiting.end(), [&](const Waiting& a, const Waiting& b) {
        return a.root != b.root ? a.root < b.root : CompareKeys(key(a), key(b)) < 0;
    });
    bool removed = true;
    for (const Waiting& entry : m_waiting) {
        bool found = false;
        if (!BtreeDelete(m_pager, entry.root, key(entry), found, error)) {
            removed = false;
            break;
        }
    }
    DropWaiting();
    if (!removed) {
        // The rows are gone and some of their entries not: nothing of the transaction
        // may reach the file.
        if (m_transaction >= 0)
            m_pager.RollbackTo(m_transaction);
        else
            m_pager.Rollback();
        // m_transaction is still set after the rollback above: ending the working transaction is
        // left to the store, which this flag tells.
        rollbackWanted = true;
        removalFailure = error;
    }
    return removed;
}

// Their memory too: a large DELETE's keys take megabytes.
void StoredTables::DropWaiting()
{
    m_waiting = std::vector<Waiting>();
    m_waitingKeys = std::string();
}

namespace {

// v2_stored_count(database, table): the rows of a stored table, counted in its smallest tree.
void StoredCount(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* tablesOf = static_cast<const StoredTablesOf*>(sqlite3_user_data(context));
    const unsigned char* database = sqlite3_value_text(argv[0]);
    const unsigned char* name = sqlite3_value_text(argv[1]);
    StoredTables* tables = database ? (*tablesOf)(reinterpret_cast<const char*>(database)) : nullptr;
    const StoredTable* table = tables && name ? tables->Find(reinterpret_cast<const char*>(name)) : nullptr;
    if (!table) {
        sqlite3_result_error(context, "no such stored table", -1);
        return;
    }
    // A DELETE's index entries still waiting go first, as before any scan.
    std::string error;
    uint64_t count = 0;
    // The smallest tree may be an index that still holds entries of deleted rows: with 100 of
    // 1,000 rows deleted and their entries waiting, it would count 1,000 and not 900.
    if (!tables->RemoveWaiting(error) || !stored::CountRows(tables->Pages(), *table, count, error)) {
        sqlite3_result_error(context, error.c_str(), -1);
        return;
    }
    sqlite3_result_int64(context, sqlite3_int64(count));
}

} // namespace

bool RegisterStoredTableModule(sqlite3* db, const StoredTablesOf* tablesOf, std::string& error)
{
    // The const_cast is there because SQLite takes a plain void pointer; Connect and StoredCount
    // read it back as const.
    if (sqlite3_create_module_v2(db, kModuleName, &kModule, const_cast<StoredTablesOf*>(tablesOf), nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(db, "v2_stored_count", 2, SQLITE_UTF8, const_cast<StoredTablesOf*>(tablesOf),
                                      StoredCount, nullptr, nullptr, nullptr)
            != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

std::string StoredTableSql(const std::string& name)
{
    return "CREATE VIRTUAL TABLE " + QuoteName(name) + " USING " + kModuleName;
}

} // namespace v2
