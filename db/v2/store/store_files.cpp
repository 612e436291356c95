// The files of a store: loading each into its database of the working copy, reading
// them again when another program changed them, writing them back, and ATTACH and
// DETACH of further version-2 files.
#include <algorithm>
#include <set>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

#include "db/v2/pages/format.h"
#include "db/v2/pages/free_list.h"
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/image/paged_reader.h"
#include "db/v2/rescue/rescue_open.h"
#include "db/v2/pages/same_file.h"
#include "db/v2/store/store_impl.h"
#include "db/v2/store/stored_schema.h"
#include "db/v2/store/working_copy.h"
#include "db/v2/sql/sql_query.h"

namespace v2 {

namespace {

const char kChangedElsewhere[] = "the database file was changed by another program";

} // namespace

Store::Impl::~Impl()
{
    // Every statement goes before the connection, the triggers' among them.
    triggers.ForgetPrograms();
    queries.clear();
    cache.Close();
    reservedAllowed.reset();
    sqlite3_close(db);
}

bool Store::Impl::Unsaved(const StoredFile& file) const
{
    return file.Unsaved() || (&file == &main && pragmas.metaChanged);
}

std::vector<StoredFile*> Store::Impl::Files()
{
    std::vector<StoredFile*> files{&main};
    for (const auto& file : attached)
        files.push_back(file.get());
    return files;
}

StoredFile* Store::Impl::FileOf(const std::string& database)
{
    if (SameName(database, "main") || SameName(database, "temp"))
        return &main;
    for (const auto& file : attached)
        if (SameName(file->database, database))
            return file.get();
    return nullptr;
}

bool Store::Impl::Read(StoredFile& file, std::string& error)
{
    // Rescue reads around damage, which pages read on demand cannot.
    if (!file.rescue)
        return ReadPaged(file, error);
    FileImage image;
    FileStamp readStamp;
    return file.ReadImage(image, readStamp, error) && Load(file, image, readStamp, error);
}

StoredTables* Store::Impl::StoredOf(const std::string& database)
{
    if (loadingStored)
        return loadingStored;
    StoredFile* file = SameName(database, "temp") ? nullptr : FileOf(database);
    return file ? file->stored.get() : nullptr;
}

// Loads the file's schema, each table a stored table read through the pager; the
// triggers of its tables go to the store's, which the stored tables fire.
bool Store::Impl::ReadPaged(StoredFile& file, std::string& error)
{
    const bool held = file.file.Held() != DatabaseFile::Lock::None;
    FileStamp readStamp;
    bool ok = file.file.LockRead(error) && RollBackHotJournal(file.file, error);
    if (ok && !file.file.Stamp(readStamp)) {
        error = "disk I/O error: " + std::string(std::strerror(errno));
        ok = false;
    }
    if (!file.pager)
        file.pager = std::make_shared<Pager>(file.file);
    // The 2.8 engine would take a short file for an empty database and overwrite it.
    const int64_t size = file.file.Size();
    if (ok && size > 0 && size < int64_t(kPageSize)) {
        error = kNotDatabase;
        ok = false;
    }
    // A pager another name of the file shares may hold changes: it is open already.
    ok = ok && (file.pager->InTransaction() || file.pager->Open(error));
    std::unique_ptr<StoredTables> stored(new StoredTables(*file.pager));
    sqlite3* fresh = nullptr;
    LoadReport loaded;
    int32_t meta[kMetaCount] = {};
    if (ok)
        ok = OpenFresh(&fresh, error) && RegisterStoredTableModule(fresh, &storedOf, error);
    // A file whose page 1 and free list contradict each other is not written: the pages
    // a change would take may still be in use.
    std::string contradiction;
    ok = ok && CheckFreeList(*file.pager, contradiction, error);
    if (ok) {
        loadingStored = stored.get();
        ok = LoadPagedWorkingCopy(*file.pager, fresh, *stored, loaded, error, LoadProgress())
            && ReadMeta(*file.pager, meta, error);
        loadingStored = nullptr;
    }
    if (!held)
        file.file.Unlock();
    if (!ok) {
        sqlite3_close(fresh);
        return false;
    }
    if (!contradiction.empty()) {
        loaded.warnings.push_back(contradiction);
        loaded.readOnly = true;
    }
    stored->database = file.database;
    stored->triggers = &triggers;
    // The new tables serve the virtual tables from the moment the working copy has them;
    // the old ones go once it has.
    std::swap(file.stored, stored);
    if (!Adopt(file, fresh, loaded, meta, readStamp, error)) {
        std::swap(file.stored, stored);
        return false;
    }
    file.cookie = meta[0];
    file.hash = 0;
    ++schemaMoves;
    NoteTriggers();
    ApplyCacheSize();
    return true;
}

// Every file's pager keeps the pages the cache size says, as the 2.8 engine does.
void Store::Impl::ApplyCacheSize()
{
    for (StoredFile* file : Files())
        if (file->pager)
            file->pager->SetCapacity(size_t(pragmas.cacheSize));
}

// What the working copy has once, whatever files it is given: the schema tables' module,
// v2_raise() of the triggers, and the table of the temporary triggers of stored tables.
bool Store::Impl::SetUpConnection(std::string& error)
{
    return RegisterSchemaTableModule(db, &storedOf, &schemaChanger, error) && triggers.Register(db, error)
        && ExecSql(db, "CREATE TEMP TABLE " + QuoteName(kTempTriggers) + "(name, tbl_name, sql)", error);
}

// Loads image, read for rescue, into the file's database; the old content stays when that fails.
bool Store::Impl::Load(StoredFile& file, const FileImage& image, const FileStamp& readStamp, std::string& error)
{
    sqlite3* fresh = nullptr;
    LoadReport loaded;
    if (!OpenFresh(&fresh, error)
        || !LoadWorkingCopy(image, fresh, loaded, error, file.rescue ? &file.damage : nullptr, LoadProgress())) {
        sqlite3_close(fresh);
        return false;
    }
    if (file.rescue)
        FinishRescueReport(image, fresh, file.damage, loaded);
    int32_t meta[kMetaCount];
    for (int i = 0; i < kMetaCount; ++i)
        meta[i] = image.Meta(i);
    if (!Adopt(file, fresh, loaded, meta, readStamp, error))
        return false;
    file.hash = image.Hash();
    return true;
}

// A new working database for a file, with what every one has.
bool Store::Impl::OpenFresh(sqlite3** fresh, std::string& error)
{
    // No mutex of its own: every call comes under the connection's lock.
    if (sqlite3_open_v2(":memory:", fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        error = *fresh ? sqlite3_errmsg(*fresh) : "out of memory";
        return false;
    }
    return PrepareWorkingCopy(*fresh, &counters, &master, error) && RegisterCopyFunctions(*fresh, &copyLines, error);
}

// Makes fresh, the file's content just loaded, the file's database of the working copy
// (fresh is closed then, or on failure).
bool Store::Impl::Adopt(StoredFile& file, sqlite3* fresh, LoadReport& loaded, const int32_t* meta,
                        const FileStamp& readStamp, std::string& error)
{
    const bool isMain = &file == &main;
    queries.clear();
    cache.Clear();
    SchemaTexts kept;
    if (isMain && db && !KeepTempTexts(kept, error)) {
        sqlite3_close(fresh);
        return false;
    }
    if (!db) {
        db = fresh;
        watch.Watch(db);
        cache.Use(db);
        if (!SetUpConnection(error))
            return false;
    } else if (!ReplaceDatabase(fresh, file.database, error)) {
        return false;
    }
    // Its schema changes go through its schema table, made once for its name.
    if (file.stored && !file.schemaTable) {
        if (!ExecSql(db, SchemaTableSql(file.database), error))
            return false;
        file.schemaTable = true;
    }
    if (isMain) {
        std::vector<std::string> lines = loaded.warnings;
        // A rescue report says itself that the file is open read-only; asked for, it needs no word.
        if (!file.readOnlyAsked && !file.file.IsWritable())
            lines.push_back("the file may not be written: it is open read-only");
        else if (!file.rescue && loaded.readOnly)
            lines.push_back("the file is open read-only, so that nothing stored in it is lost");
        warnings = std::move(lines);
        vacuumPending = false;
        int32_t taken[kMetaCount];
        std::copy(meta, meta + kMetaCount, taken);
        TakeMeta(pragmas, taken, !opened);
        opened = true;
    }
    file.report = std::move(loaded);
    file.texts = file.report.texts;
    file.texts.insert(kept.begin(), kept.end());
    catalogStamp.clear();
    ++generation;
    file.stamp = readStamp;
    return true;
}

// The 2.8 texts of the temporary objects, which outlive a reload of the file.
bool Store::Impl::KeepTempTexts(SchemaTexts& kept, std::string& error)
{
    return EachRow(db, "SELECT sql FROM temp.sqlite_temp_master WHERE sql IS NOT NULL", error, [&](sqlite3_stmt* row) {
        const auto text = main.texts.find(ColumnText(row, 0));
        if (text != main.texts.end())
            kept.insert(*text);
        return true;
    });
}

// Makes a database of the working copy the one loaded into fresh (which is closed),
// so that temporary objects and the other databases stay as they are.
bool Store::Impl::ReplaceDatabase(sqlite3* fresh, const std::string& database, std::string& error)
{
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(fresh, "main", &size, 0);
    sqlite3_close(fresh);
    if (!bytes && size <= 0) {  // an empty database has no bytes to hand over
        bytes = static_cast<unsigned char*>(sqlite3_malloc64(1));
        size = 0;
    }
    if (!bytes) {
        error = "out of memory";
        return false;
    }
    // The virtual table's own entry points into the main schema being replaced: it
    // goes with it and comes back on the new one.
    const bool isMain = database == "main";
    static const char* kKept[] = {"v2_schema", nullptr};
    if (isMain)
        sqlite3_drop_modules(db, kKept);
    const int rc = sqlite3_deserialize(db, database.c_str(), bytes, size, size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return !isMain || (RegisterMasterTables(db, &master, error) && RegisterStoredTableModule(db, &storedOf, error));
}

// Writes what the statements changed in the file's pages, under the write lock, if the
// file still holds what they were read from.
bool Store::Impl::WriteBack(StoredFile& file, std::string& error)
{
    if (file.Replaced()) {
        error = kChangedElsewhere;
        return false;
    }
    Report(&file == &main && vacuumPending ? "Compacting" : "Saving", file);
    // What ran before a VACUUM is written first.
    if (!WritePaged(file, error))
        return false;
    return &file != &main || !vacuumPending || Vacuum(error);
}

// The pages the statements changed, written in place with their journal, under the
// write lock the statements took; the file must still have the stamp it had when its
// pages were first read, as no other program may have written meanwhile.
bool Store::Impl::WritePaged(StoredFile& file, std::string& error)
{
    if (!file.pager->InTransaction())
        file.pager->Begin();
    // The settings the file keeps go into page 1.
    const bool settings = &file == &main && pragmas.metaChanged;
    if (settings && !StoreSettings(*file.pager, pragmas.meta, pragmas.stored, error)) {
        file.pager->Rollback();
        return false;
    }
    // A transaction that changed no page ends without a write.
    if (!file.pager->Changed()) {
        file.pager->Rollback();
        if (settings)
            pragmas.metaChanged = false;
        return true;
    }
    FileStamp now;
    bool ok = file.file.LockWriteTakingTurns(error);
    // Pages written early were written under the write lock held since: the stamp moved
    // by this program's own writes.
    if (ok && !file.pager->WroteEarly() && (!file.file.Stamp(now) || now != file.stamp)) {
        error = kChangedElsewhere;
        ok = false;
    }
    ok = ok && file.pager->Commit(error, faults);
    if (!ok) {
        file.pager->Rollback();
        return false;
    }
    if (!file.file.Stamp(file.stamp)) {
        error = "disk I/O error: " + std::string(std::strerror(errno));
        return false;
    }
    if (settings) {
        std::copy(pragmas.meta, pragmas.meta + kMetaCount, pragmas.stored);
        pragmas.metaChanged = false;
    }
    return true;
}

bool Store::Impl::ReadAgain(StoredFile& file, std::string& error)
{
    if (file.Replaced() && !file.Reopen(error))
        return false;
    if (!file.rescue)
        return ReadPaged(file, error);
    FileImage image;
    FileStamp readStamp;
    if (!file.ReadImage(image, readStamp, error))
        return false;
    if (image.Hash() == file.hash) {
        file.stamp = readStamp;  // touched, not changed
        return true;
    }
    return Load(file, image, readStamp, error);
}

// Outside a transaction, each file with nothing unsaved that another program changed
// since it was read is read again.
bool Store::Impl::ReadChangedFiles(std::string& error)
{
    if (!sqlite3_get_autocommit(db))
        return true;
    for (StoredFile* file : Files())
        if (!Unsaved(*file) && (file->rescue ? file->ChangedOnDisk() : file->Replaced()) && !ReadAgain(*file, error))
            return false;
    return true;
}

// Each file whose database changed is written back, each on its own; a file that
// cannot be written is read again, and the first failure is the error.
bool Store::Impl::Save(std::string& error)
{
    if (!sqlite3_get_autocommit(db))
        return true;
    bool saved = true;
    const std::vector<StoredFile*> files = Files();
    for (StoredFile* file : files) {
        if (!Unsaved(*file) && !(file == &main && vacuumPending))
            continue;
        std::string failure;
        if (!file->ReadOnly() && WriteBack(*file, failure))
            continue;
        if (file->ReadOnly())
            failure = kReadOnly;
        // Show what the file holds again; if even that fails, the changes stay unsaved.
        std::string reread;
        if (!file->Replaced() || file->Reopen(reread))
            Read(*file, reread);
        if (saved)
            error = failure;
        saved = false;
    }
    // Outside a transaction no lock is held between runs.
    for (StoredFile* file : files)
        file->file.Unlock();
    return saved;
}

// Before a statement that may write a file: the write lock on each file that may be
// written, a file another program changed read again first. In a transaction the
// read lock it holds is kept while waiting, as the 2.8 engine keeps it.
bool Store::Impl::LockForWrite(std::string& error)
{
    const bool inTransaction = !sqlite3_get_autocommit(db);
    for (StoredFile* file : Files()) {
        if (file->ReadOnly() || file->file.Held() == DatabaseFile::Lock::Write)
            continue;
        // Changes not yet written were made on what the read lock kept as it is: it stays
        // held while waiting, as it does inside a transaction.
        const bool keepRead = inTransaction || Unsaved(*file);
        const bool locked = keepRead ? file->file.LockWrite(error) : file->file.LockWriteTakingTurns(error);
        // Waiting, the read lock was let go: another program may have written meanwhile.
        if (!locked || !RollBackHotJournal(file->file, error) || (!keepRead && !ReadPagesAnew(*file, error))
            || (file->Paged() && !AddMissingIndexes(*file, error)))
            return false;
    }
    return true;
}

// BEGIN: each file's read lock, held until the transaction ends, so that what it
// reads stays what the file holds; a file another program changed is read again first.
bool Store::Impl::LockForTransaction(std::string& error)
{
    for (StoredFile* file : Files()) {
        if (!file->file.LockRead(error) || !RollBackHotJournal(file->file, error) || !ReadPagesAnew(*file, error))
            return false;
    }
    return true;
}

// A file served by pages is read while statements run: under its read lock, from the
// first statement of a text (or the transaction) to the save that ends it.
bool Store::Impl::LockForReading(std::string& error)
{
    for (StoredFile* file : Files()) {
        if (!file->Paged() || file->file.Held() != DatabaseFile::Lock::None)
            continue;
        if (!file->file.LockRead(error) || !RollBackHotJournal(file->file, error) || !ReadPagesAnew(*file, error))
            return false;
    }
    return true;
}

// Once a lock is taken again, what the file holds may have changed without its stamp
// showing it (on a coarse clock): as the 2.8 engine does, no cached page is trusted,
// and a moved schema cookie has the schema read again.
bool Store::Impl::ReadPagesAnew(StoredFile& file, std::string& error)
{
    if (!file.Paged() || Unsaved(file))
        return true;
    // What was shown may have changed: whoever derived something from it reads it anew.
    bool changed = false;
    if (file.ChangedOnDisk() && !file.pager->CacheDiffersFromFile(changed, error))
        return false;
    file.pager->Forget();
    if (!file.file.Stamp(file.stamp)) {
        error = "disk I/O error: " + std::string(std::strerror(errno));
        return false;
    }
    int32_t meta[kMetaCount];
    if (!ReadMeta(*file.pager, meta, error))
        return false;
    if (meta[0] != file.cookie)
        return ReadPaged(file, error);
    generation += changed ? 1 : 0;
    return true;
}

bool Store::Impl::Attach(const Statement& statement, std::string& error)
{
    const std::string& name = statement.name;
    bool inUse = FileOf(name) != nullptr;
    int count = 0;
    if (!EachRow(db, "PRAGMA database_list", error, [&](sqlite3_stmt* row) {
            inUse = inUse || SameName(ColumnText(row, 1), name);
            ++count;
            return true;
        }))
        return false;
    if (inUse) {
        error = "database " + name + " is already in use";
        return false;
    }
    // main and temp are not counted.
    if (count - 2 >= 10) {
        error = "too many attached databases - max 10";
        return false;
    }
    const std::string& path = statement.file;
    // Only the store writes the open file's journal. The file itself may be attached
    // again, as another name of the same file (below), when it is served by its pages
    // to be written; a file open read-only or for rescue stays that.
    FileStamp mainStamp, target;
    const bool again = main.Paged() && !main.ReadOnly() && main.file.Stamp(mainStamp) && PathStamp(path, target)
        && mainStamp.device == target.device && mainStamp.inode == target.inode;
    if (!again && NamesFileOrJournal(main.path, path)) {
        error = "cannot attach the open database file or its journal";
        return false;
    }
    struct stat info;
    switch (DetectFileKind(path)) {
    case FileKind::Missing:
    case FileKind::Empty:
        // The 2.8 engine makes a missing file, and refuses it for having no schema.
        error = "cannot attach empty database: " + name;
        return false;
    case FileKind::NotDatabase:
        error = stat(path.c_str(), &info) == 0 && info.st_size < off_t(kPageSize)
            ? "cannot attach empty database: " + name
            : std::string(kNotDatabase);
        return false;
    case FileKind::Directory:
    case FileKind::Unreadable:
        error = "unable to open database: " + path;
        return false;
    case FileKind::NotRegular:
        error = "unable to open database: " + path + ": not a regular file";
        return false;
    case FileKind::Version3:
        // SQLite 3 attaches it as it is.
        return ExecSql(db, "ATTACH " + QuoteText(path) + " AS " + QuoteName(name), error);
    case FileKind::Version2:
        break;
    }
    // A file open already under another name (the same device and inode, by another path
    // or a link) is one file: both names share its descriptor, locks and pages.
    FileStamp atPath;
    StoredFile* same = nullptr;
    for (StoredFile* open : Files()) {
        FileStamp stamp;
        if (open->Paged() && PathStamp(path, atPath) && open->file.Stamp(stamp) && stamp.device == atPath.device
            && stamp.inode == atPath.inode)
            same = open;
    }
    std::unique_ptr<StoredFile> file(same ? new StoredFile(same->shared) : new StoredFile);
    file->database = name;
    file->path = AbsolutePath(path);
    if (same)
        file->pager = same->pager;
    // Inside a transaction the file joins it, under its read lock.
    const bool inTransaction = !sqlite3_get_autocommit(db);
    if (!same) {
        file->file.SetTimeout(timeout);
        if (!file->file.Open(file->path, error))
            return false;
    }
    if (inTransaction && !file->file.LockRead(error))
        return false;
    if (!ExecSql(db, "ATTACH ':memory:' AS " + QuoteName(name), error))
        return false;
    // Its stored tables are found by its name from the moment the working copy has them.
    attached.push_back(std::move(file));
    if (!ReadPaged(*attached.back(), error)) {
        attached.pop_back();
        std::string ignored;
        ExecSql(db, "DETACH " + QuoteName(name), ignored);
        return false;
    }
    return true;
}

bool Store::Impl::Detach(const Statement& statement, std::string& error)
{
    const std::string& name = statement.name;
    if (SameName(name, "main") || SameName(name, "temp")) {
        error = "cannot detach database " + name;
        return false;
    }
    auto file = attached.begin();
    while (file != attached.end() && !SameName((*file)->database, name))
        ++file;
    if (file == attached.end()) {
        // A version-3 file, or none.
        bool known = false;
        if (!EachRow(db, "PRAGMA database_list", error, [&](sqlite3_stmt* row) {
                known = known || SameName(ColumnText(row, 1), name);
                return true;
            }))
            return false;
        if (!known) {
            error = "no such database: " + name;
            return false;
        }
        catalogStamp.clear();
        return ExecSql(db, "DETACH " + QuoteName(name), error);
    }
    // What statements of this text changed is written before the file goes.
    if (sqlite3_get_autocommit(db) && Unsaved(**file) && !WriteBack(**file, error))
        return false;
    if (!ExecSql(db, "DROP TABLE temp." + QuoteName(SchemaTableName((*file)->database)), error)
        || !ExecSql(db, "DETACH " + QuoteName((*file)->database), error))
        return false;
    triggers.Clear((*file)->database);
    attached.erase(file);
    catalogStamp.clear();
    return true;
}

} // namespace v2
