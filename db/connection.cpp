/*
 * Gives the rest of the program a locked, wxString-based view of one database and describes its
 * tables. Most calls take a dbLock, pass on to m_database and convert texts and errors on the way
 * out. FindTable reads a table's columns from the catalog of a version-2 file or through SQL on
 * the handle, and keeps the result in m_tables. That cache holds only while its stamp matches the
 * handle, the store's generation and both schema versions; Close and SetEncoding empty it.
 */
#include "db/connection.h"

#include <sqlite3.h>

#include "db/declared_types.h"
#include "db/text.h"
#include "db/v2/store/store.h"
#include "db/v2/store/store.h"

namespace {

// Letter case of table names is ignored for ASCII letters only, as the engines do.
std::string FoldAscii(const std::string& name)
{
    std::string out = name;
    // Bytes outside A to Z stay as they are, so multi-byte characters are not damaged: "Été" keeps
    // its accented letters.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Gives the CREATE text of a table, or an empty text when the schema has no table of that name. A
// view gives an empty text too, which ReadTableInfo relies on to tell views from tables.
std::string ReadCreateText(sqlite3* handle, const char* schema, const std::string& name)
{
    // The name is bound as a parameter, but a schema name cannot be, so it is joined into the SQL;
    // callers pass the fixed words main and temp.
    const std::string sql = std::string("SELECT sql FROM ") + schema
        + ".sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

// The engine gives standard type names in capitals; the CREATE text has them as written.
void RestoreTypeSpelling(sqlite3* handle, const char* schema, const std::string& name, dbTableInfo& info)
{
    const std::vector<dbDeclaredColumn> declared = DeclaredColumns(ReadCreateText(handle, schema, name));
    // With different counts the two lists cannot be matched by position, so the engine's spelling
    // stays.
    if (declared.size() != info.m_columns.size())
        return;
    for (size_t i = 0; i < declared.size(); ++i) {
        dbColumnInfo& column = info.m_columns[i];
        // Replaces a type only when name and type agree apart from letter case, so the spelling
        // changes but never the type: INTEGER may go back to integer.
        if (dbText(declared[i].m_name).IsSameAs(column.m_name, false)
            && dbText(declared[i].m_type).IsSameAs(column.m_type, false))
            column.m_type = dbText(declared[i].m_type);
    }
}

// The first of the engine's names for the rowid that no column takes; empty when
// the columns take all three.
wxString FreeRowidName(const dbTableInfo& info)
{
    // A column of the same name hides the rowid. With a column called RowID the answer is _rowid_,
    // as HasColumn ignores ASCII case.
    for (const char* name : {"rowid", "_rowid_", "oid"})
        if (!info.HasColumn(name))
            return name;
    return wxString();
}

// Whether a version-3 table has a rowid under that name (one made WITHOUT ROWID has none).
bool HasRowid(sqlite3* handle, const char* schema, const std::string& name, const wxString& rowid)
{
    // Preparing is enough, as an unknown column already fails there; no row is read. The rowid
    // name stays unquoted because SQLite may take an unknown name in double quotes as a string,
    // and the test would then succeed.
    const std::string sql = "SELECT " + dbBytes(rowid) + " FROM " + schema + "." + v2::QuoteName(name) + " LIMIT 0";
    sqlite3_stmt* statement = nullptr;
    const bool prepared = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    sqlite3_finalize(statement);
    return prepared;
}

// Reads the columns of name in one schema; false when the schema has no such object.
bool ReadTableInfo(sqlite3* handle, const char* schema, const std::string& name, dbTableInfo& info)
{
    const std::string sql = std::string("PRAGMA ") + schema + ".table_info(" + v2::QuoteName(name) + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    int rc;
    int keyColumns = 0;
    int keyColumn = -1;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Field 5 is the column's place in the primary key, counted from 1, and 0 outside it.
        // keyColumn keeps the last one seen and is used only when there is exactly one.
        if (sqlite3_column_int(statement, 5) > 0) {
            ++keyColumns;
            keyColumn = static_cast<int>(info.m_columns.size());
        }
        dbColumnInfo column;
        column.m_name = dbText(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
        column.m_type = dbText(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
        column.m_notNull = sqlite3_column_int(statement, 3) != 0;
        column.m_hasDefault = sqlite3_column_type(statement, 4) != SQLITE_NULL;
        column.m_defaultValue = dbText(reinterpret_cast<const char*>(sqlite3_column_text(statement, 4)));
        info.m_columns.push_back(column);
    }
    sqlite3_finalize(statement);
    // An error half-way drops the columns read so far. FindTable passes the same info on to the
    // next schema, so a failed read must leave no columns behind.
    if (rc != SQLITE_DONE)
        info.m_columns.clear();
    if (info.m_columns.empty())
        return false;
    // A primary key of one column declared exactly INTEGER is the rowid itself.
    if (keyColumns == 1 && info.m_columns[keyColumn].m_type.IsSameAs("INTEGER", false))
        info.m_columns[keyColumn].m_isRowidAlias = true;
    info.m_isView = ReadCreateText(handle, schema, name).empty();
    RestoreTypeSpelling(handle, schema, name, info);
    info.m_rowid = info.m_isView ? wxString() : FreeRowidName(info);
    // A table whose rowid cannot be selected keeps an empty m_rowid, the same mark that views
    // carry.
    if (!info.m_rowid.empty() && !HasRowid(handle, schema, name, info.m_rowid))
        info.m_rowid.clear();
    return true;
}

// A version-2 table's columns as its 2.8 text declares them.
bool DescribeVersion2Table(v2::Store& store, const std::string& name, dbTableInfo& info)
{
    const v2::CatalogTable* table = store.FindTable(name);
    if (!table)
        return false;
    info.m_isView = table->isView;
    for (size_t i = 0; i < table->columns.size(); ++i) {
        dbColumnInfo column;
        column.m_name = dbText(table->columns[i].name);
        if (!table->isView) {
            // Read by the same index as table->columns, so both lists must run in parallel. A view
            // skips this and gets column names alone.
            const v2::ColumnDef& declared = table->definition.columns[i];
            column.m_type = dbText(declared.declaredType);
            // An explicit DEFAULT NULL counts as having no default.
            column.m_hasDefault = declared.hasDefault && !declared.defaultIsNull;
            column.m_defaultValue = dbText(declared.defaultValue);
            column.m_notNull = declared.notNull;
            column.m_isRowidAlias = static_cast<int>(i) == table->definition.integerPrimaryKey;
        }
        info.m_columns.push_back(column);
    }
    // Every table of the format has a rowid.
    info.m_rowid = info.m_isView ? wxString() : FreeRowidName(info);
    return !info.m_columns.empty();
}

// SQLite changes this number with each change to the schema, which lets CacheIsCurrent notice one.
// When it cannot be read the result is -1, which goes into the stamp like any other value.
int ReadSchemaVersion(sqlite3* handle, const char* schema)
{
    const std::string sql = std::string("PRAGMA ") + schema + ".schema_version";
    sqlite3_stmt* statement = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

} // namespace

// m_waiting is raised before Enter may block and lowered once the lock is held, so it counts the
// threads still waiting for their turn.
dbLock::dbLock(dbConnection* connection) : m_connection(connection), m_lock(&connection->m_lock)
{
    ++connection->m_waiting;
    m_lock->Enter();
    --connection->m_waiting;
}

dbLock::~dbLock()
{
    m_lock->Leave();
}

sqlite3* dbLock::GetHandle() const
{
    return m_connection->CurrentHandle();
}

dbDatabase& dbLock::GetDatabase() const
{
    return m_connection->m_database;
}

dbConnection::dbConnection(const wxString& name)
{
    if (!name.empty())
        Open(name);
}

dbConnection::~dbConnection()
{
    Close();
}

bool dbConnection::Open(const wxString& name, bool readOnly, bool rescue)
{
    // Close takes the lock itself and releases it, so it runs before this function takes its own.
    Close();
    dbLock lock(this);
    if (m_database.Open(dbBytes(name), readOnly, rescue))
        return true;
    m_error = dbText(m_database.GetError());
    return false;
}

bool dbConnection::Close()
{
    if (!IsOpen())
        return true;
    dbLock lock(this);
    // Frees the descriptions, so pointers handed out by FindTable end here.
    m_tables.clear();
    m_tablesStamp.clear();
    m_database.Close();
    return true;
}

bool dbConnection::IsOpen() const
{
    return m_database.IsOpen();
}

bool dbConnection::IsReadOnly() const
{
    return m_database.IsReadOnly();
}

bool dbConnection::InTransaction()
{
    if (!IsOpen())
        return false;
    dbLock lock(this);
    return m_database.InTransaction();
}

wxString dbConnection::GetWarnings() const
{
    return dbText(m_database.GetWarnings());
}

// Compares a stamp of the form handle/generation/main/temp with the stored one. Creating a
// temporary table, for instance, changes the last part. On a mismatch the cache is emptied and the
// new stamp kept, so what FindTable adds next belongs to the new state. Call it with the lock
// held.
bool dbConnection::CacheIsCurrent(sqlite3* handle)
{
    std::string stamp = std::to_string(reinterpret_cast<uintptr_t>(handle)) + "/"
        + std::to_string(m_database.Version2() ? m_database.Version2()->Generation() : 0) + "/"
        + std::to_string(ReadSchemaVersion(handle, "main")) + "/"
        + std::to_string(ReadSchemaVersion(handle, "temp"));
    if (stamp == m_tablesStamp)
        return true;
    m_tables.clear();
    m_tablesStamp = stamp;
    return false;
}

void dbConnection::SetEncoding(const dbEncoding& encoding)
{
    dbLock lock(this);
    m_database.SetEncoding(encoding);
    m_tables.clear();  // their names and types were read in the old encoding
    m_tablesStamp.clear();
}

// Takes the name in the file's own bytes, not in UTF-8. The result belongs to the cache: it stays
// valid until Close, SetEncoding or a later lookup that finds the stamp changed, so callers should
// not keep it across such calls.
const dbTableInfo* dbConnection::FindTable(const char* name)
{
    if (!IsOpen() || !name)
        return nullptr;
    dbLock lock(this);
    sqlite3* handle = lock.GetHandle();
    const std::string key = FoldAscii(name);
    if (CacheIsCurrent(handle)) {
        auto found = m_tables.find(key);
        if (found != m_tables.end())
            return found->second.get();
    }
    std::unique_ptr<dbTableInfo> info(new dbTableInfo);
    // A version-2 file is described from its catalog. Otherwise temp is tried before main, because
    // a temporary table hides one of the same name in main.
    if (v2::Store* store = m_database.Version2()) {
        if (!DescribeVersion2Table(*store, name, *info))
            return nullptr;
    } else if (!ReadTableInfo(handle, "temp", name, *info) && !ReadTableInfo(handle, "main", name, *info)) {
        // Failed lookups are not cached; the next call for that name searches again.
        return nullptr;
    }
    const dbEncoding& encoding = m_database.GetEncoding();
    // Converts the texts a caller sees to UTF-8. m_rowid is left out, being plain ASCII or empty.
    if (!encoding.IsDefault())
        for (dbColumnInfo& column : info->m_columns)
            for (wxString* text : {&column.m_name, &column.m_type, &column.m_defaultValue}) {
                std::string shown;
                encoding.ToUtf8(dbBytes(*text), shown);
                *text = dbText(shown);
            }
    // Taken before the move empties info; the object itself stays where it is on the heap, so the
    // pointer remains good.
    const dbTableInfo* result = info.get();
    m_tables[key] = std::move(info);
    return result;
}

bool dbTableInfo::HasColumn(const wxString& name) const
{
    const std::string folded = FoldAscii(dbBytes(name));
    for (const dbColumnInfo& column : m_columns)
        if (FoldAscii(dbBytes(column.m_name)) == folded)
            return true;
    return false;
}

const dbTableInfo* dbConnection::FindTable(const wxString& name)
{
    std::string stored, ignored;
    // A name that cannot be written in the file's encoding is answered with null without a search.
    return GetEncoding().FromUtf8(dbBytes(name), stored, ignored) ? FindTable(stored.c_str()) : nullptr;
}

bool dbConnection::ConvertToVersion3(const wxString& path, bool keepTexts, bool replace, std::vector<wxString>& report,
                                     wxString& error)
{
    std::vector<std::string> lines;
    std::string reason;
    bool converted;
    {
        dbLock lock(this);
        converted = m_database.ConvertToVersion3(dbBytes(path), keepTexts, replace, lines, reason);
    }
    // The lock is released by now, as converting the lines needs nothing from the database. The
    // report is filled on failure too, while error is changed only then.
    report.clear();
    for (const std::string& line : lines)
        report.push_back(dbText(line));
    if (!converted)
        error = dbText(reason);
    return converted;
}

bool dbConnection::Dump(std::string& out, wxString& error)
{
    std::string reason;
    bool dumped;
    {
        dbLock lock(this);
        // The SQL stays a byte string and is not turned into a wxString; only the error text is.
        dumped = m_database.Dump(out, reason);
    }
    if (!dumped)
        error = dbText(reason);
    return dumped;
}

void dbConnection::SetTimeout(int milliseconds)
{
    dbLock lock(this);
    m_database.SetTimeout(milliseconds);
}

void dbConnection::SetCopyInput(std::istream* input)
{
    m_database.SetCopyInput(input);
}

void dbConnection::SetProgress(v2::ProgressReport report)
{
    dbLock lock(this);
    m_database.SetProgress(std::move(report));
}

void dbConnection::BeginBatch()
{
    m_database.BeginBatch();
}

bool dbConnection::EndBatch(wxString& error)
{
    std::string reason;
    bool saved;
    {
        dbLock lock(this);
        // Ends what BeginBatch began. A version-2 file's changes are written here, so false can
        // mean that statements which ran well were not saved.
        saved = m_database.EndBatch(reason);
    }
    if (!saved)
        error = dbText(reason);
    return saved;
}
