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

#include "db/v2/rescue/convert_v3.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/same_file.h"
#include "db/v2/store/store_impl.h"

namespace v2 {

const char kNotDatabase[] = "file is encrypted or is not a database";
const char kReadOnly[] = "attempt to write a readonly database";
int64_t g_pagedFrom = int64_t(4) << 20;
const char kInterrupted[] = "interrupted";

namespace {

std::string UnableToOpen(const std::string& path)
{
    return "unable to open database: " + path;
}

} // namespace

FileKind DetectFileKind(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Unreadable;
    if (S_ISDIR(info.st_mode))
        return FileKind::Directory;
    if (!S_ISREG(info.st_mode))
        return FileKind::NotRegular;
    if (info.st_size == 0)
        return FileKind::Empty;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileKind::Unreadable;
    unsigned char head[52] = {};
    ssize_t got = pread(fd, head, sizeof head, 0);
    close(fd);
    if (got < 0)
        return FileKind::Unreadable;
    if (got >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0)
        return FileKind::Version3;
    if (got == sizeof head && info.st_size >= off_t(kPageSize)
        && std::memcmp(head, kHeaderText, sizeof kHeaderText) == 0) {
        const uint32_t magic = Get32(head + kMagicOffset, ByteOrder::Little);
        if (magic == kMagic || Get32(head + kMagicOffset, ByteOrder::Big) == kMagic)
            return FileKind::Version2;
    }
    return FileKind::NotDatabase;
}

Store::Store() : m_impl(new Impl) {}
Store::~Store() = default;

bool Store::Open(const std::string& path, std::string& error, bool readOnly, bool rescue)
{
    Impl& impl = *m_impl;
    impl.main.database = "main";
    impl.main.path = path;
    impl.main.rescue = rescue;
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
    default:
        error = kNotDatabase;
        return false;
    }
    if (!impl.main.file.Open(path, error, readOnly))
        return false;
    // The 2.8 engine lists the file by its absolute path.
    impl.main.path = AbsolutePath(path);
    impl.opening = true;
    const bool read = impl.Read(impl.main, error);
    impl.opening = false;
    return read;
}

sqlite3* Store::Handle() const { return m_impl->db; }
unsigned Store::Generation() const { return m_impl->generation; }
bool Store::IsReadOnly() const { return m_impl->ReadOnly(); }
const std::vector<std::string>& Store::Warnings() const { return m_impl->warnings; }
const ChangeLog& Store::Changes() const { return m_impl->changes; }

const CatalogTable* Store::FindTable(const std::string& name)
{
    std::string ignored;
    if (!m_impl->ReadCatalog(ignored))
        return nullptr;
    CatalogTable* table = m_impl->catalog.FindTable("", name);
    return table && (!table->isView || ResolveView(*table, m_impl->catalog, ignored)) ? table : nullptr;
}

void Store::BeginText(const std::string& sql)
{
    Impl& impl = *m_impl;
    impl.text = sql;
    impl.parser.reset(new Parser(impl.text, nullptr));
    impl.parser->AllStatements();
    impl.translation = Translation();
    impl.nextWorking = 0;
    impl.counters.run = 0;
}

bool Store::NextStatement(sqlite3_stmt** statement, std::string& error)
{
    return m_impl->NextStatement(statement, error);
}

std::string Store::EngineError(const std::string& message)
{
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
        const StoredFile* file = database == "temp" ? nullptr : impl.FileOf(database);
        writesReadOnly = writesReadOnly || (file && file->ReadOnly());
    }
    if (writesReadOnly && !sqlite3_stmt_readonly(statement) && !sqlite3_stmt_isexplain(statement)) {
        error = kReadOnly;
        return false;
    }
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
    // A constraint whose clause is ROLLBACK ends the transaction, as in the 2.8 engine.
    if (impl.main.Paged() && impl.main.stored->rollbackWanted) {
        impl.main.stored->rollbackWanted = false;
        if (!sqlite3_get_autocommit(impl.db) && !ExecSql(impl.db, "ROLLBACK", error))
            return false;
    }
    if (succeeded)
        impl.NoteAlteredTexts();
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
    m_impl->vacuumPending = true;
    return true;
}

bool Store::ReadSchema(std::vector<MasterRow>& rows, std::string& error)
{
    return m_impl->MasterRows("main", rows, error);
}

bool Store::ConvertToVersion3(const std::string& path, const ConvertOptions& options, std::vector<std::string>& report,
                              std::string& error)
{
    if (NamesFileOrJournal(m_impl->main.path, path)) {
        error = "the version 3 file cannot be the open database file or its journal";
        return false;
    }
    // The copy is made from tables SQLite 3 holds itself.
    if (!m_impl->LoadWhole(error))
        return false;
    return v2::ConvertToVersion3(m_impl->db, m_impl->main.texts, path, options, report, error);
}

void Store::SetTimeout(int milliseconds)
{
    m_impl->timeout = milliseconds;
    for (StoredFile* file : m_impl->Files())
        file->file.SetTimeout(milliseconds);
}

void Store::SetCopyInput(std::istream* input)
{
    m_impl->copyInput = input;
}

void Store::SetPagedFrom(int64_t bytes)
{
    g_pagedFrom = bytes;
}

int64_t Store::PagedFrom()
{
    return g_pagedFrom;
}

void Store::SetProgress(ProgressReport report)
{
    m_impl->progress = std::move(report);
}

ProgressReport Store::Impl::LoadProgress() const
{
    if (!progress)
        return nullptr;
    return [this](const std::string& what, uint64_t done, uint64_t total) {
        return progress(what, done, total) || !opening;
    };
}

void Store::Impl::Report(const std::string& doing, const StoredFile& file) const
{
    if (progress)
        progress(doing + " " + file.path.substr(file.path.find_last_of('/') + 1), 0, kCannotStop);
}

void Store::SetWriteFaults(const WriteFaults& faults)
{
    m_impl->faults = faults;
}

bool Store::Save(std::string& error)
{
    m_impl->EnableTriggers(true);
    return m_impl->Save(error);
}

} // namespace v2
