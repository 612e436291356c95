#include "db/connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "db/declared_types.h"
#include "db/sql_dump.h"
#include "db/text.h"
#include "db/v2/rescue/convert_v3.h"
#include "db/v2/rescue/rescue_open.h"
#include "db/v2/store/sql_query.h"
#include "db/v2/store/store.h"

namespace {

const char kNotOpen[] = "no database is open";

// Set before the engine's first use: SQLite 3 would count every allocation under one
// process-wide lock, which a large version-2 file pays for with each value its pages
// hand over; nothing here reads those counts.
const bool g_allocationsUncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Engine steps between reports of a statement's progress: well under a millisecond.
const int kStepsBetweenReports = 10000;

// Letter case of table names is ignored for ASCII letters only, as the engines do.
std::string FoldAscii(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string ReadCreateText(sqlite3* handle, const char* schema, const std::string& name)
{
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
    if (declared.size() != info.m_columns.size())
        return;
    for (size_t i = 0; i < declared.size(); ++i) {
        dbColumnInfo& column = info.m_columns[i];
        if (dbText(declared[i].m_name).IsSameAs(column.m_name, false)
            && dbText(declared[i].m_type).IsSameAs(column.m_type, false))
            column.m_type = dbText(declared[i].m_type);
    }
}

// The first of the engine's names for the rowid that no column takes; empty when
// the columns take all three.
wxString FreeRowidName(const dbTableInfo& info)
{
    for (const char* name : {"rowid", "_rowid_", "oid"})
        if (!info.HasColumn(name))
            return name;
    return wxString();
}

// A journal that holds something is left next to the file.
bool JournalLeft(const std::string& journal)
{
    struct stat info;
    return lstat(journal.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Whether a version-3 table has a rowid under that name (one made WITHOUT ROWID has none).
bool HasRowid(sqlite3* handle, const char* schema, const std::string& name, const wxString& rowid)
{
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
    if (rc != SQLITE_DONE)
        info.m_columns.clear();
    if (info.m_columns.empty())
        return false;
    // A primary key of one column declared exactly INTEGER is the rowid itself.
    if (keyColumns == 1 && info.m_columns[keyColumn].m_type.IsSameAs("INTEGER", false))
        info.m_columns[keyColumn].m_isRowidAlias = true;
    const std::string create = ReadCreateText(handle, schema, name);
    info.m_isView = create.empty();
    RestoreTypeSpelling(handle, schema, name, info);
    info.m_rowid = info.m_isView ? wxString() : FreeRowidName(info);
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
            const v2::ColumnDef& declared = table->definition.columns[i];
            column.m_type = dbText(declared.declaredType);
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

// A version-3 file must show that it is a database at once, not at its first statement.
bool VerifyDatabase(sqlite3* handle, wxString& error)
{
    char* message = nullptr;
    if (sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = dbText(message ? message : sqlite3_errmsg(handle));
    sqlite3_free(message);
    return false;
}

} // namespace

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
    Close();
    m_failedOnDamage = false;
    m_remark.clear();
    const std::string path = dbBytes(name);
    // Both engines roll back at the open what a program that stopped left unfinished,
    // deleting its journal; a rescue open leaves the journal alone.
    const std::string journal = path + "-journal";
    const bool hadJournal = !rescue && JournalLeft(journal);
    if (!OpenFile(path, readOnly, rescue))
        return false;
    if (hadJournal && !JournalLeft(journal))
        m_remark += "A change that a program left unfinished (its journal " + dbText(journal.substr(journal.rfind('/') + 1))
            + " was left over) has been rolled back.\n";
    return true;
}

bool dbConnection::OpenFile(const std::string& path, bool readOnly, bool rescue)
{
    switch (v2::DetectFileKind(path)) {
    case v2::FileKind::Version3: {
        if (rescue) {
            readOnly = true;
            m_remark = "A version-3 file is opened read-only; SQLite 3 reads it as it can.\n";
        }
        sqlite3* handle = nullptr;
        int rc;
        {
            dbLock lock(this);
            rc = sqlite3_open_v2(path.c_str(), &handle,
                                 readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        }
        if (rc != SQLITE_OK) {
            m_error = handle ? dbText(sqlite3_errmsg(handle)) : wxString("out of memory");
            sqlite3_close(handle);
            return false;
        }
        wxString error;
        if (!VerifyDatabase(handle, error)) {
            m_error = error;
            sqlite3_close(handle);
            return false;
        }
        dbLock lock(this);
        m_handle = handle;
        sqlite3_busy_timeout(m_handle, m_timeout);
        WatchSteps();
        return true;
    }
    default: {
        std::unique_ptr<v2::Store> store(new v2::Store);
        store->SetTimeout(m_timeout);
        store->SetProgress(m_progress);
        std::string error;
        bool opened;
        {
            dbLock lock(this);
            opened = store->Open(path, error, readOnly, rescue);
        }
        if (!opened) {
            m_error = dbText(error);
            m_failedOnDamage = v2::MayRescue(path, error);
            return false;
        }
        dbLock lock(this);
        m_v2 = std::move(store);
        m_v2->SetCopyInput(m_copyInput);
        m_rescued = rescue;
        WatchSteps();
        return true;
    }
    }
}

bool dbConnection::Close()
{
    if (!IsOpen())
        return true;
    dbLock lock(this);
    m_tables.clear();
    m_tablesStamp.clear();
    if (m_handle) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
    }
    m_v2.reset();
    m_batchDepth = 0;
    m_rescued = false;
    return true;
}

bool dbConnection::IsOpen() const
{
    return m_handle != nullptr || m_v2 != nullptr;
}

bool dbConnection::IsReadOnly() const
{
    if (m_v2)
        return m_v2->IsReadOnly();
    return m_handle && sqlite3_db_readonly(m_handle, "main") == 1;
}

bool dbConnection::InTransaction()
{
    if (!IsOpen())
        return false;
    dbLock lock(this);
    return sqlite3_get_autocommit(lock.GetHandle()) == 0;
}

wxString dbConnection::GetWarnings() const
{
    wxString out = m_remark;
    if (m_v2)
        for (const std::string& line : m_v2->Warnings())
            out += dbText(line) + "\n";
    return out;
}

sqlite3* dbConnection::CurrentHandle() const
{
    return m_v2 ? m_v2->Handle() : m_handle;
}

bool dbConnection::CacheIsCurrent(sqlite3* handle)
{
    std::string stamp = std::to_string(reinterpret_cast<uintptr_t>(handle)) + "/"
        + std::to_string(m_v2 ? m_v2->Generation() : 0) + "/"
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
    m_encoding = encoding;
    m_tables.clear();  // their names and types were read in the old encoding
    m_tablesStamp.clear();
}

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
    if (m_v2) {
        if (!DescribeVersion2Table(*m_v2, name, *info))
            return nullptr;
    } else if (!ReadTableInfo(handle, "temp", name, *info) && !ReadTableInfo(handle, "main", name, *info)) {
        return nullptr;
    }
    if (!m_encoding.IsDefault())
        for (dbColumnInfo& column : info->m_columns)
            for (wxString* text : {&column.m_name, &column.m_type, &column.m_defaultValue}) {
                std::string shown;
                m_encoding.ToUtf8(dbBytes(*text), shown);
                *text = dbText(shown);
            }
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
    return m_encoding.FromUtf8(dbBytes(name), stored, ignored) ? FindTable(stored.c_str()) : nullptr;
}

bool dbConnection::ConvertToVersion3(const wxString& path, bool keepTexts, bool replace, std::vector<wxString>& report,
                                     wxString& error)
{
    report.clear();
    if (!m_v2) {
        error = IsOpen() ? "the database is a version-3 file already" : kNotOpen;
        return false;
    }
    v2::ConvertOptions options;
    options.keepTexts = keepTexts;
    options.replace = replace;
    options.encoding = m_encoding.Name();
    options.recode = !m_encoding.IsDefault();
    const dbEncoding encoding = m_encoding;
    options.toUtf8 = [encoding](const std::string& stored, std::string& utf8) { return encoding.ToUtf8(stored, utf8); };
    std::vector<std::string> lines;
    std::string reason;
    bool converted;
    {
        dbLock lock(this);
        converted = m_v2->ConvertToVersion3(dbBytes(path), options, lines, reason);
    }
    for (const std::string& line : lines)
        report.push_back(dbText(line));
    if (!converted)
        error = dbText(reason);
    return converted;
}

bool dbConnection::Dump(std::string& out, wxString& error)
{
    out.clear();
    if (!IsOpen()) {
        error = kNotOpen;
        return false;
    }
    std::vector<v2::MasterRow> objects;
    std::string reason;
    bool dumped;
    {
        dbLock lock(this);
        dumped = (m_v2 ? m_v2->ReadSchema(objects, reason) : ReadVersion3Objects(m_handle, objects, reason))
            && DumpSql(lock.GetHandle(), objects, m_v2 != nullptr, out, reason);
    }
    if (!dumped)
        error = dbText(reason);
    return dumped;
}

void dbConnection::SetTimeout(int milliseconds)
{
    m_timeout = milliseconds;
    dbLock lock(this);
    if (m_v2)
        m_v2->SetTimeout(milliseconds);
    else if (m_handle)
        sqlite3_busy_timeout(m_handle, milliseconds);
}

void dbConnection::SetCopyInput(std::istream* input)
{
    m_copyInput = input;
    if (m_v2)
        m_v2->SetCopyInput(input);
}

void dbConnection::SetProgress(v2::ProgressReport report)
{
    dbLock lock(this);
    m_progress = std::move(report);
    if (m_v2)
        m_v2->SetProgress(m_progress);
    WatchSteps();
}

// The engine's steps on the open file's handle report to m_progress, when it is set.
void dbConnection::WatchSteps()
{
    if (sqlite3* handle = CurrentHandle())
        sqlite3_progress_handler(handle, m_progress ? kStepsBetweenReports : 0, m_progress ? &OnSteps : nullptr, this);
}

int dbConnection::OnSteps(void* self)
{
    dbConnection& connection = *static_cast<dbConnection*>(self);
    return connection.m_progress("", 0, 0) || connection.m_writingBack ? 0 : 1;
}

bool dbConnection::SaveVersion2(std::string& error)
{
    m_writingBack = true;
    const bool saved = m_v2->Save(error);
    m_writingBack = false;
    return saved;
}

void dbConnection::BeginBatch()
{
    ++m_batchDepth;
}

bool dbConnection::EndBatch(wxString& error)
{
    if (m_batchDepth > 0)
        --m_batchDepth;
    if (m_batchDepth > 0 || !m_v2)
        return true;
    std::string reason;
    bool saved;
    {
        dbLock lock(this);
        saved = SaveVersion2(reason);
    }
    if (!saved)
        error = dbText(reason);
    return saved;
}

void dbConnection::BeginText(const std::string& sql)
{
    if (m_v2)
        m_v2->BeginText(sql);
}

bool dbConnection::NextStatement(const char*& tail, sqlite3_stmt** statement, wxString& error)
{
    *statement = nullptr;
    if (!IsOpen()) {
        error = kNotOpen;
        return false;
    }
    if (m_v2) {
        std::string reason;
        if (m_v2->NextStatement(statement, reason))
            return true;
        error = dbText(reason);
        return false;
    }
    // Pieces of only white space or a comment prepare to no statement.
    while (*tail && !*statement) {
        const char* next = nullptr;
        if (sqlite3_prepare_v2(m_handle, tail, -1, statement, &next) != SQLITE_OK) {
            error = dbText(sqlite3_errmsg(m_handle));
            return false;
        }
        tail = next;
    }
    return true;
}

bool dbConnection::CountsChanges() const
{
    return !m_v2 || m_v2->CountsChanges();
}

int64_t dbConnection::StatementChanges() const
{
    return m_v2 ? m_v2->StatementChanges() : sqlite3_changes64(m_handle);
}

wxString dbConnection::StatementError(sqlite3* handle)
{
    const char* message = sqlite3_errmsg(handle);
    return dbText(m_v2 ? m_v2->EngineError(message) : std::string(message));
}

bool dbConnection::CheckStatement(sqlite3_stmt* statement, wxString& error)
{
    if (!m_v2)
        return true;
    std::string reason;
    if (m_v2->CheckStatement(statement, reason))
        return true;
    error = dbText(reason);
    return false;
}

// A statement the format layer carries out itself instead of the working copy.
bool dbConnection::RunsItself(sqlite3_stmt* statement)
{
    return m_v2 && m_v2->RunsItself(statement);
}

bool dbConnection::AfterStatement(sqlite3_stmt* statement, bool succeeded, wxString& error)
{
    std::string reason;
    if (!m_v2 || m_v2->AfterStatement(statement, succeeded, reason))
        return true;
    error = dbText(reason);
    return false;
}

bool dbConnection::AfterText(wxString& error)
{
    if (!m_v2 || m_batchDepth > 0)
        return true;
    std::string reason;
    if (SaveVersion2(reason))
        return true;
    error = dbText(reason);
    return false;
}
