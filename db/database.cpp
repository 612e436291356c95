#include "db/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "db/sql_dump.h"
#include "db/v2/rescue/rescue.h"
#include "db/v2/store/store.h"

namespace {

const char kNotOpen[] = "no database is open";

// A journal that holds something is left next to the file.
bool JournalLeft(const std::string& journal)
{
    struct stat info;
    return lstat(journal.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Set before the engine's first use: SQLite 3 would count every allocation under one
// process-wide lock, which a large version-2 file pays for with each value its pages
// hand over; nothing here reads those counts.
const bool g_allocationsUncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Engine steps between reports of a statement's progress: well under a millisecond.
const int kStepsBetweenReports = 10000;

// A version-3 file must show that it is a database at once, not at its first statement.
bool VerifyDatabase(sqlite3* handle, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(handle);
    sqlite3_free(message);
    return false;
}

// The cells of the statement's current row: a text in UTF-8, the engine's own when the
// encoding is the default, else converted into shown; a BLOB as it is.
void ReadCells(sqlite3_stmt* statement, const dbEncoding& encoding, dbRow& row, std::vector<std::string>& shown)
{
    for (size_t c = 0; c < row.m_cells.size(); ++c) {
        // One call a cell that takes the handle's mutex, not one per question: the
        // handle is used by one thread at a time (dbConnection's lock), so the value
        // needs no protection of its own. A streamed SELECT * was 13% slower without.
        sqlite3_value* value = sqlite3_column_value(statement, int(c));
        const bool blob = sqlite3_value_type(value) == SQLITE_BLOB;
        // The text first, then its length: the engine may have to make the text.
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        size_t length = size_t(sqlite3_value_bytes(value));
        if (text && !blob && !encoding.IsDefault()) {
            encoding.ToUtf8(std::string(text, length), shown[c]);
            text = shown[c].c_str();
            length = shown[c].size();
        }
        row.m_cells[c] = text;
        row.m_lengths[c] = text ? length : 0;
        row.m_blobs[c] = blob;
    }
}

} // namespace

dbDatabase::dbDatabase()
{
    (void)g_allocationsUncounted;
}

dbDatabase::~dbDatabase()
{
    Close();
}

bool dbDatabase::Open(const std::string& path, bool readOnly, bool rescue)
{
    Close();
    m_failedOnDamage = false;
    m_remark.clear();
    // Both engines roll back at the open what a program that stopped left unfinished,
    // deleting its journal; a rescue open leaves the journal alone.
    const std::string journal = path + "-journal";
    const bool hadJournal = !rescue && JournalLeft(journal);
    if (!OpenFile(path, readOnly, rescue))
        return false;
    if (hadJournal && !JournalLeft(journal))
        m_remark += "A change that a program left unfinished (its journal " + journal.substr(journal.rfind('/') + 1)
            + " was left over) has been rolled back.\n";
    return true;
}

bool dbDatabase::OpenFile(const std::string& path, bool readOnly, bool rescue)
{
    switch (v2::DetectFileKind(path)) {
    case v2::FileKind::Version3: {
        if (rescue) {
            readOnly = true;
            m_remark = "A version-3 file is opened read-only; SQLite 3 reads it as it can.\n";
        }
        sqlite3* handle = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &handle,
                                       readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                       nullptr);
        if (rc != SQLITE_OK) {
            m_error = handle ? sqlite3_errmsg(handle) : "out of memory";
            sqlite3_close(handle);
            return false;
        }
        if (!VerifyDatabase(handle, m_error)) {
            sqlite3_close(handle);
            return false;
        }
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
        if (!store->Open(path, error, readOnly, rescue)) {
            m_error = error;
            m_failedOnDamage = v2::MayRescue(path, error);
            return false;
        }
        m_v2 = std::move(store);
        m_v2->SetCopyInput(m_copyInput);
        m_rescued = rescue;
        WatchSteps();
        return true;
    }
    }
}

void dbDatabase::Close()
{
    if (m_handle) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
    }
    m_v2.reset();
    m_batchDepth = 0;
    m_rescued = false;
}

bool dbDatabase::IsOpen() const
{
    return m_handle != nullptr || m_v2 != nullptr;
}

bool dbDatabase::IsReadOnly() const
{
    if (m_v2)
        return m_v2->IsReadOnly();
    return m_handle && sqlite3_db_readonly(m_handle, "main") == 1;
}

bool dbDatabase::InTransaction() const
{
    return IsOpen() && sqlite3_get_autocommit(Handle()) == 0;
}

std::string dbDatabase::GetWarnings() const
{
    std::string out = m_remark;
    if (m_v2)
        for (const std::string& line : m_v2->Warnings())
            out += line + "\n";
    return out;
}

sqlite3* dbDatabase::Handle() const
{
    return m_v2 ? m_v2->Handle() : m_handle;
}

void dbDatabase::SetCopyInput(std::istream* input)
{
    m_copyInput = input;
    if (m_v2)
        m_v2->SetCopyInput(input);
}

void dbDatabase::SetTimeout(int milliseconds)
{
    m_timeout = milliseconds;
    if (m_v2)
        m_v2->SetTimeout(milliseconds);
    else if (m_handle)
        sqlite3_busy_timeout(m_handle, milliseconds);
}

void dbDatabase::SetProgress(v2::ProgressReport report)
{
    m_progress = std::move(report);
    if (m_v2)
        m_v2->SetProgress(m_progress);
    WatchSteps();
}

// The engine's steps on the open file's handle report to m_progress, when it is set.
void dbDatabase::WatchSteps()
{
    if (sqlite3* handle = Handle())
        sqlite3_progress_handler(handle, m_progress ? kStepsBetweenReports : 0, m_progress ? &OnSteps : nullptr, this);
}

int dbDatabase::OnSteps(void* self)
{
    dbDatabase& database = *static_cast<dbDatabase*>(self);
    return database.m_progress("", 0, 0) || database.m_writingBack ? 0 : 1;
}

bool dbDatabase::ConvertToVersion3(const std::string& path, bool keepTexts, bool replace,
                                   std::vector<std::string>& report, std::string& error)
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
    return m_v2->ConvertToVersion3(path, options, report, error);
}

bool dbDatabase::Dump(std::string& out, std::string& error)
{
    out.clear();
    if (!IsOpen()) {
        error = kNotOpen;
        return false;
    }
    std::vector<v2::MasterRow> objects;
    return (m_v2 ? m_v2->HoldsEveryTable("the dump", error) && m_v2->ReadSchema(objects, error)
                 : ReadVersion3Objects(m_handle, objects, error))
        && DumpSql(Handle(), objects, m_v2 != nullptr, out, error);
}

bool dbDatabase::SaveVersion2(std::string& error)
{
    m_writingBack = true;
    const bool saved = m_v2->Save(error);
    m_writingBack = false;
    return saved;
}

void dbDatabase::BeginBatch()
{
    if (m_batchDepth++ == 0)
        m_batchTexts = 0;
}

bool dbDatabase::EndBatch(std::string& error)
{
    if (m_batchDepth > 0)
        --m_batchDepth;
    return m_batchDepth > 0 || !m_v2 || SaveVersion2(error);
}

bool dbDatabase::Run(const std::string& sql, dbRowSink& sink, std::string& error)
{
    // The SQL goes to the file in its encoding, and what comes back is read in it.
    std::string stored;
    if (!m_encoding.FromUtf8(sql, stored, error))
        return false;
    if (RunStored(stored, sink, error))
        return true;
    std::string shown;
    m_encoding.ToUtf8(error, shown);
    error = shown;
    return false;
}

bool dbDatabase::RunStored(const std::string& sql, dbRowSink& sink, std::string& error)
{
    bool failed = false;
    int changes = 0;
    if (m_v2)
        m_v2->BeginText(sql, m_batchDepth > 0 && m_batchTexts > 0);
    if (m_batchDepth > 0)
        ++m_batchTexts;
    const char* tail = sql.c_str();
    std::vector<std::string> names;
    dbRow row;
    std::vector<std::string> shown;
    while (!failed) {
        sqlite3_stmt* statement = nullptr;
        if (!NextStatement(tail, &statement, error)) {
            failed = true;
            break;
        }
        if (!statement)
            break;  // the end of the text
        // A statement may have read the file again: the handle is the current one.
        sqlite3* handle = Handle();
        if (!CheckStatement(statement, error)) {
            Finish(statement);
            failed = true;
            break;
        }
        if (RunsItself(statement)) {
            Finish(statement);
            continue;
        }
        const bool readOnly = sqlite3_stmt_readonly(statement) != 0;
        const int columns = sqlite3_column_count(statement);
        if (columns) {
            names.resize(size_t(columns));
            for (int c = 0; c < columns; ++c)
                m_encoding.ToUtf8(sqlite3_column_name(statement, c), names[size_t(c)]);
            sink.Columns(names);
        }
        row.m_cells.resize(size_t(columns));
        row.m_lengths.resize(size_t(columns));
        row.m_blobs.resize(size_t(columns));
        shown.resize(size_t(columns));
        const sqlite3_int64 totalBefore = sqlite3_total_changes64(handle);
        bool handing = true;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!handing)
                continue;  // a statement that writes, run to its end
            ReadCells(statement, m_encoding, row, shown);
            const dbRowSink::Answer answer = sink.Row(row, error);
            if (answer == dbRowSink::Answer::Fail) {
                failed = true;
                break;
            }
            if (answer == dbRowSink::Answer::Enough) {
                handing = false;
                if (readOnly)
                    break;  // nothing more to learn from this statement
            }
        }
        if (!failed && rc != SQLITE_ROW && rc != SQLITE_DONE) {
            error = StatementError(handle);
            failed = true;
        }
        if (sqlite3_total_changes64(handle) != totalBefore && CountsChanges())
            changes += StatementChanges();
        std::string afterError;
        if (!AfterStatement(statement, !failed && rc == SQLITE_DONE, afterError) && !failed) {
            error = afterError;
            failed = true;
        }
        Finish(statement);
    }
    m_lastChanges = changes;
    std::string saveError;
    if (!AfterText(saveError) && !failed) {
        error = saveError;
        failed = true;
    }
    return !failed;
}

// A version-2 file's store may keep the statement to run again.
void dbDatabase::Finish(sqlite3_stmt* statement)
{
    if (m_v2)
        m_v2->Finish(statement);
    else
        sqlite3_finalize(statement);
}

bool dbDatabase::NextStatement(const char*& tail, sqlite3_stmt** statement, std::string& error)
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
        NoteDamage(reason);
        error = reason;
        return false;
    }
    // Pieces of only white space or a comment prepare to no statement.
    while (*tail && !*statement) {
        const char* next = nullptr;
        if (sqlite3_prepare_v2(m_handle, tail, -1, statement, &next) != SQLITE_OK) {
            error = sqlite3_errmsg(m_handle);
            return false;
        }
        tail = next;
    }
    return true;
}

bool dbDatabase::CountsChanges() const
{
    return !m_v2 || m_v2->CountsChanges();
}

int64_t dbDatabase::StatementChanges() const
{
    return m_v2 ? m_v2->StatementChanges() : sqlite3_changes64(m_handle);
}

std::string dbDatabase::StatementError(sqlite3* handle)
{
    const char* message = sqlite3_errmsg(handle);
    NoteDamage(message);
    return m_v2 ? m_v2->EngineError(message) : std::string(message);
}

void dbDatabase::NoteDamage(const std::string& error)
{
    static const char kMalformed[] = "database disk image is malformed";
    m_failedOnDamage = m_failedOnDamage || (m_v2 && error.compare(0, sizeof kMalformed - 1, kMalformed) == 0);
}

bool dbDatabase::CheckStatement(sqlite3_stmt* statement, std::string& error)
{
    std::string reason;
    if (!m_v2 || m_v2->CheckStatement(statement, reason))
        return true;
    error = reason;
    return false;
}

// A statement the format layer carries out itself instead of the working copy.
bool dbDatabase::RunsItself(sqlite3_stmt* statement)
{
    return m_v2 && m_v2->RunsItself(statement);
}

bool dbDatabase::AfterStatement(sqlite3_stmt* statement, bool succeeded, std::string& error)
{
    return !m_v2 || m_v2->AfterStatement(statement, succeeded, error);
}

bool dbDatabase::AfterText(std::string& error)
{
    return !m_v2 || m_batchDepth > 0 || SaveVersion2(error);
}
