// The store's public calls: opening a file and running statements through it (see store.h).
#include "db/v2/store/store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "db/v2/rescue/convert_v3.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/same_file.h"
#include "db/v2/store/store_impl.h"

namespace v2 {

const char kNotDatabase[] = "file is encrypted or is not a database";
const char kReadOnly[] = "attempt to write a readonly database";
const char kInterrupted[] = "interrupted";

namespace {

std::string UnableToOpen(const std::string& path)
{
    return "unable to open database: " + path;
}

} // namespace

Store::Store() : m_impl(new Impl) {}
// Stays out of the header, where Impl is only declared: deleting it through unique_ptr needs the
// whole type.
Store::~Store() = default;

bool Store::Open(const std::string& path, std::string& error, bool readOnly, bool rescue)
{
    Impl& impl = *m_impl;
    impl.main.database = "main";
    impl.main.path = path;
    impl.main.rescue = rescue;
    // Rescue implies read-only. The wish is kept beside the result, because Adopt leaves out the
    // read-only warning when it was asked for.
    impl.main.readOnlyAsked = readOnly = readOnly || rescue;
    switch (DetectFileKind(path)) {
    case FileKind::Missing: {
        if (readOnly) {
            error = UnableToOpen(path);
            return false;
        }
        // As the 2.8 engine does: the new file has no bytes until the first write.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = UnableToOpen(path);
            return false;
        }
        close(fd);
        break;
    }
    case FileKind::Empty:
    case FileKind::Version2:
        break;
    case FileKind::Directory:
    case FileKind::Unreadable:
        error = UnableToOpen(path);
        return false;
    case FileKind::NotRegular:
        error = UnableToOpen(path) + ": not a regular file";
        return false;
    case FileKind::NotDatabase:
        if (rescue)
            break;  // a damaged header may still lead to readable pages
        [[fallthrough]];
    // A version-3 file ends here too, though Attach takes one.
    default:
        error = kNotDatabase;
        return false;
    }
    if (!impl.main.file.Open(path, error, readOnly))
        return false;
    // The 2.8 engine lists the file by its absolute path.
    impl.main.path = AbsolutePath(path);
    // LoadProgress lets a false answer stop a load only while this is set, so it covers this first
    // read and no later one.
    impl.opening = true;
    const bool read = impl.Read(impl.main, error);
    impl.opening = false;
    return read;
}

sqlite3* Store::Handle() const { return m_impl->db; }
unsigned Store::Generation() const { return m_impl->generation; }
bool Store::IsReadOnly() const { return m_impl->ReadOnly(); }
const std::vector<std::string>& Store::Warnings() const { return m_impl->warnings; }

const CatalogTable* Store::FindTable(const std::string& name)
{
    std::string ignored;
    if (!m_impl->ReadCatalog(ignored))
        return nullptr;
    CatalogTable* table = m_impl->catalog.FindTable("", name);
    return table && (!table->isView || ResolveView(*table, m_impl->catalog, ignored)) ? table : nullptr;
}

void Store::BeginText(const std::string& sql, bool continuesRun)
{
    Impl& impl = *m_impl;
    // The parser gets the Impl's copy, so text is set first. Starting a text drops whatever the
    // one before had left to hand out. If one text changed 2 rows and the next 3, run ends at 5
    // with continuesRun and at 3 without.
    impl.text = sql;
    impl.parser.reset(new Parser(impl.text, nullptr));
    impl.parser->AllStatements();
    impl.translation = Translation();
    impl.nextWorking = 0;
    if (!continuesRun)
        impl.counters.run = 0;
}

bool Store::NextStatement(sqlite3_stmt** statement, std::string& error)
{
    return m_impl->NextStatement(statement, error);
}

void Store::Finish(sqlite3_stmt* statement)
{
    m_impl->cache.Finish(statement);
}

std::string Store::EngineError(const std::string& message)
{
    // A removal failure recorded by a stored table goes before SQLite's message and is cleared as
    // it is taken. AfterStatement clears it too, so this must be asked first.
    for (StoredFile* file : m_impl->Files())
        if (file->Paged() && !file->stored->removalFailure.empty())
            return std::exchange(file->stored->removalFailure, std::string());
    return EngineMessage(message, m_impl->translation, m_impl->catalog);
}

bool Store::CountsChanges() const
{
    return m_impl->translation.countsChanges;
}

bool Store::CheckStatement(sqlite3_stmt* statement, std::string& error)
{
    // A read-only file still answers queries, keeps temporary tables and can be copied
    // out with VACUUM INTO.
    Impl& impl = *m_impl;
    const VacuumTarget vacuum = VacuumTargetOf(sqlite3_sql(statement));
    bool writesReadOnly = vacuum == VacuumTarget::File && impl.ReadOnly();
    for (const std::string& database : impl.watch.WrittenDatabases()) {
        // FileOf answers main for temp, so without this test a write to a temporary table would be
        // refused on a read-only file. An attached version-3 file is no StoredFile and gives null.
        const StoredFile* file = database == "temp" ? nullptr : impl.FileOf(database);
        writesReadOnly = writesReadOnly || (file && file->ReadOnly());
    }
    // EXPLAIN INSERT names its database as written while it is prepared, yet writes nothing and
    // must pass.
    if (writesReadOnly && !sqlite3_stmt_readonly(statement) && !sqlite3_stmt_isexplain(statement)) {
        error = kReadOnly;
        return false;
    }
    // RunsItself keeps this VACUUM from SQLite, whose own refusal inside a transaction is thus
    // never reached.
    if (vacuum == VacuumTarget::File && !sqlite3_get_autocommit(impl.db)) {
        error = "cannot VACUUM from within a transaction";
        return false;
    }
    return impl.watch.Check(error);
}

int64_t Store::StatementChanges() const
{
    return m_impl->StatementChanges();
}

bool Store::AfterStatement(sqlite3_stmt* statement, bool succeeded, std::string& error)
{
    Impl& impl = *m_impl;
    // A DELETE's index entries never wait past its statement (the module removes them
    // at its end); should any, they go now, or the transaction with them.
    bool removed = true;
    for (StoredFile* file : impl.Files())
        if (file->Paged()) {
            // RemoveWaiting stands first in the && so that it runs for each file even after one
            // has failed.
            removed = file->stored->RemoveWaiting(error) && removed;
            file->stored->removalFailure.clear();
        }
    // A constraint whose clause is ROLLBACK ends the transaction, as in the 2.8 engine.
    bool rollback = false;
    for (StoredFile* file : impl.Files())
        if (file->Paged() && file->stored->rollbackWanted) {
            // The loop has no early exit: a flag left set in a second file would cause a rollback
            // after some later statement.
            file->stored->rollbackWanted = false;
            rollback = true;
        }
    if (rollback && !sqlite3_get_autocommit(impl.db) && !ExecSql(impl.db, "ROLLBACK", error))
        return false;
    if (!removed)
        return false;
    // A schema change that failed part way is undone whole.
    if (!succeeded && impl.wrapped) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE. If the
        // ROLLBACK above ended the transaction, the savepoint is gone and the error is dropped.
        // FollowSchema must come after, to see the restored schema.
        impl.wrapped = false;
        std::string ignored;
        ExecSql(impl.db, "ROLLBACK TO v2_statement; RELEASE v2_statement", ignored);
    }
    // A schema changed, or a rollback undid a change: what the store knows follows.
    if (impl.routed && impl.nextWorking == impl.translation.statements.size())
        sqlite3_set_last_insert_rowid(impl.db, impl.lastRowidBefore);
    if (!impl.FollowSchema(error))
        return false;
    // Compared byte for byte with the working statement's text: another case or a trailing
    // semicolon would not match.
    if (succeeded && std::strcmp(sqlite3_sql(statement), "ROLLBACK") == 0)
        RollBackMeta(impl.pragmas);
    if (succeeded && !impl.copyPath.empty() && !impl.FinishCopy(error))
        return false;
    impl.EnableTriggers(true);
    // COPY adds its rows to the run's count, not to the last statement's.
    if (succeeded && impl.translation.copies) {
        impl.counters.run += impl.StatementChanges();
        if (impl.pragmas.countChanges)
            impl.translation.statements.push_back("SELECT " + std::to_string(impl.StatementChanges())
                                                  + " AS \"rows inserted\"");
        // Cleared so that the SELECT added above, once it has run, does not add the count again: a
        // COPY of 40 rows adds 40 to the run and answers 40.
        impl.translation.copies = false;
    }
    // The rows of a statement's last working statement are the statement's rows.
    if (impl.changesRows && impl.nextWorking == impl.countedThrough) {
        impl.counters.lastStatement = impl.StatementChanges();
        impl.counters.run += impl.counters.lastStatement;
    }
    return true;
}

bool Store::RunsItself(sqlite3_stmt* statement)
{
    if (VacuumTargetOf(sqlite3_sql(statement)) != VacuumTarget::File)
        return false;
    // Asking is what queues the VACUUM: the next Save outside a transaction writes the pending
    // changes, then compacts. So ask only for a statement that CheckStatement let through.
    m_impl->vacuumPending = true;
    return true;
}

bool Store::ReadSchema(std::vector<MasterRow>& rows, std::string& error)
{
    return m_impl->MasterRows("main", rows, error);
}

bool Store::HoldsEveryTable(const std::string& work, std::string& error) const
{
    return m_impl->main.rescue || LacksNoTable(m_impl->main.report, work, error);
}

bool Store::ConvertToVersion3(const std::string& path, const ConvertOptions& options, std::vector<std::string>& report,
                              std::string& error)
{
    if (NamesFileOrJournal(m_impl->main.path, path)) {
        error = "the version 3 file cannot be the open database file or its journal";
        return false;
    }
    return m_impl->ConvertToVersion3(path, options, report, error);
}

void Store::SetTimeout(int milliseconds)
{
    // Kept for files attached later. The main file is always among Files(), so this works before
    // Open as well.
    m_impl->timeout = milliseconds;
    for (StoredFile* file : m_impl->Files())
        file->file.SetTimeout(milliseconds);
}

void Store::SetCopyInput(std::istream* input)
{
    m_impl->copyInput = input;
}

void Store::SetProgress(ProgressReport report)
{
    m_impl->progress = std::move(report);
}

int64_t Store::Impl::StatementChanges() const
{
    int64_t skipped = 0;
    // SQLite's count includes the rows a stored table skipped: 10 rows counted with 3 skipped give
    // 7. Files() is not const, hence the cast.
    for (const StoredFile* file : const_cast<Impl*>(this)->Files())
        if (file->Paged())
            skipped += file->stored->skippedRows;
    return sqlite3_changes64(db) - skipped;
}

ProgressReport Store::Impl::LoadProgress() const
{
    if (!progress)
        return nullptr;
    return [this](const std::string& what, uint64_t done, uint64_t total) {
        // The listener is called first, so it hears each step even when its answer cannot stop the
        // load. The lambda holds this and must not outlive the Impl.
        return progress(what, done, total) || !opening;
    };
}

void Store::Impl::Report(const std::string& doing, const StoredFile& file) const
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // shown. The listener's answer is not used.
    if (progress)
        progress(doing + " " + file.path.substr(file.path.find_last_of('/') + 1), 0, kCannotStop);
}

void Store::SetWriteFaults(const WriteFaults& faults)
{
    m_impl->faults = faults;
}

bool Store::Save(std::string& error)
{
    // AfterStatement turns the triggers on only if it gets past its early returns, so they are
    // turned on here too.
    m_impl->EnableTriggers(true);
    return m_impl->Save(error);
}

} // namespace v2
