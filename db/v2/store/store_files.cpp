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
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/btree/paged_reader.h"
#include "db/v2/rescue/rescue_open.h"
#include "db/v2/pages/same_file.h"
#include "db/v2/store/store_impl.h"
#include "db/v2/store/stored_schema.h"
#include "db/v2/store/working_copy.h"

namespace v2 {

namespace {

const char kChangedElsewhere[] = "the database file was changed by another program";

// Whether the file's tables keep every rule of the file: each keeps its UNIQUE
// constraints through the indexes the file has for them.
bool ServesEveryRule(const StoredTables& stored)
{
    for (const auto* tables : {&stored.All(), &stored.Loaded()})
        for (const auto& [name, table] : *tables) {
            const size_t automatic = size_t(std::count_if(table.indexes.begin(), table.indexes.end(),
                                                          [](const StoredIndex& index) { return index.sql.empty(); }));
            if (automatic != table.definition.autoIndexes.size())
                return false;
        }
    return true;
}

// A table the working copy holds, as its trees are to hold it: the definition its text
// gives, and every index master lists for it.
StoredTable HeldTableOf(const MasterRow& row, const std::vector<MasterRow>& master)
{
    StoredTable table;
    table.name = row.name;
    table.root = row.rootPage;
    std::string ignored;
    ParseTableDef(row.sql, table.definition, ignored);
    for (const MasterRow& index : master) {
        StoredIndex described;
        if (index.type == "index" && SameName(index.tableName, row.name)
            && DescribeIndex(index, row.name, table.definition, described))
            table.indexes.push_back(described);
    }
    return table;
}

} // namespace

Store::Impl::~Impl()
{
    queries.clear();
    sqlite3_close(db);
}

bool Store::Impl::Unsaved(const StoredFile& file) const
{
    return file.Unsaved(db) || (&file == &main && pragmas.metaChanged);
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
    if (ServedByPages(file))
        return ReadPaged(file, error);
    FileImage image;
    FileStamp readStamp;
    return file.ReadImage(image, readStamp, error) && Load(file, image, readStamp, error);
}

// A large file's rows are read when a statement needs them; a small one costs little
// to load whole. Rescue reads around damage, which pages read on demand cannot.
bool Store::Impl::ServedByPages(StoredFile& file)
{
    return &file == &main && !file.rescue && !wholeFile && file.file.Size() >= g_pagedFrom;
}

StoredTables* Store::Impl::StoredOf(const std::string& database)
{
    if (!SameName(database, "main"))
        return nullptr;
    return loadingStored ? loadingStored : main.stored.get();
}

// Loads the file's schema, each table a stored table read through the pager, but the
// tables triggers watch: SQLite 3 runs no triggers on virtual tables, so those are
// loaded into the working copy and written back whole when changed.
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
        file.pager.reset(new Pager(file.file));
    // The 2.8 engine would take a short file for an empty database and overwrite it.
    const int64_t size = file.file.Size();
    if (ok && size > 0 && size < int64_t(kPageSize)) {
        error = kNotDatabase;
        ok = false;
    }
    ok = ok && file.pager->Open(error);
    std::unique_ptr<StoredTables> stored(new StoredTables(*file.pager));
    sqlite3* fresh = nullptr;
    LoadReport loaded;
    int32_t meta[kMetaCount] = {};
    if (ok)
        ok = OpenFresh(&fresh, error) && RegisterStoredTableModule(fresh, &storedOf, error);
    if (ok) {
        loadingStored = stored.get();
        ok = LoadPagedWorkingCopy(*file.pager, fresh, *stored, loaded, error, LoadProgress())
            && ReadMeta(*file.pager, meta, error);
        loadingStored = nullptr;
    }
    if (!held)
        file.file.Unlock();
    if (!ok || !ServesEveryRule(*stored)) {
        sqlite3_close(fresh);
        if (!ok)
            return false;
        wholeFile = true;
        return Read(file, error);
    }
    // The new tables serve the virtual tables from the moment the working copy has them;
    // the old ones go once it has.
    std::swap(file.stored, stored);
    if (!Adopt(file, fresh, loaded, meta, readStamp, error)) {
        std::swap(file.stored, stored);
        return false;
    }
    file.cookie = meta[0];
    file.hash = 0;
    return true;
}

// Loads image into the file's database; the old content stays when that fails.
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
    // Its rows are in the working copy now: the pages serve it no longer.
    std::unique_ptr<StoredTables> previous = std::move(file.stored);
    if (!Adopt(file, fresh, loaded, meta, readStamp, error)) {
        file.stored = std::move(previous);
        return false;
    }
    if (file.pager)
        file.pager->Forget();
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
    SchemaTexts kept;
    if (isMain && db && !KeepTempTexts(kept, error)) {
        sqlite3_close(fresh);
        return false;
    }
    if (!db) {
        db = fresh;
        changes.Watch(db);
        watch.Watch(db);
    } else if (!ReplaceDatabase(fresh, file.database, error)) {
        return false;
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
    changes.Clear(file.database);
    watch.Forget(file.database);
    file.loadedVersion = file.DataVersion(db);
    ++generation;
    file.stamp = readStamp;
    return NoteLoadedSchema(file, error);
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
    if (isMain)
        sqlite3_drop_modules(db, nullptr);
    const int rc = sqlite3_deserialize(db, database.c_str(), bytes, size, size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return !isMain || (RegisterMasterTables(db, &master, error) && RegisterStoredTableModule(db, &storedOf, error));
}

bool Store::Impl::NoteLoadedSchema(StoredFile& file, std::string& error)
{
    std::vector<WorkingObject> objects;
    if (!ReadWorkingObjects(db, &file.texts, objects, error, file.database))
        return false;
    file.loaded.Note(objects);
    return true;
}

// Writes the file's database over the file, under the write lock, if the file still
// holds what it was loaded from.
bool Store::Impl::WriteBack(StoredFile& file, std::string& error)
{
    if (file.Replaced()) {
        error = kChangedElsewhere;
        return false;
    }
    Report(&file == &main && vacuumPending ? "Compacting" : "Saving", file);
    if (file.Paged())
        return WritePaged(file, error);
    const bool isMain = &file == &main;
    FileImage stored;
    FileStamp readStamp;
    SavedFile saved;
    // The write lock the statements took is held until the file is written.
    bool ok = file.file.LockWriteTakingTurns(error) && RollBackHotJournal(file.file, error)
        && file.ReadLocked(stored, readStamp, error);
    if (ok && stored.Hash() != file.hash) {
        error = kChangedElsewhere;
        ok = false;
    }
    const SaveSource source{&stored, db, &file.loaded, &changes, &watch.RebuiltTables(file.database), &file.texts,
                            isMain && vacuumPending, isMain && pragmas.metaChanged ? pragmas.meta : nullptr,
                            file.database};
    ok = ok && BuildSavedFile(source, saved, error);
    // What changes nothing leaves every byte of the file as it was.
    if (ok && saved.unchanged) {
        changes.Clear(file.database);
        watch.Forget(file.database);
        file.loadedVersion = file.DataVersion(db);
        return true;
    }
    ok = ok && WriteInPlace(file.file, stored.PageCount(), saved.image, error, faults);
    FileStamp written;
    ok = ok && file.file.Stamp(written);
    if (!ok)
        return false;
    // What the next save compares against is the file just written.
    FileImage image;
    if (!image.Load(std::move(saved.image), error))
        return false;
    if (saved.schemaChanged || saved.reloadNeeded || (isMain && vacuumPending))
        return Load(file, image, written, error);
    file.stamp = written;
    file.hash = image.Hash();
    if (isMain)
        pragmas.metaChanged = false;
    changes.Clear(file.database);
    watch.Forget(file.database);
    file.loadedVersion = file.DataVersion(db);
    return true;
}

// The pages the statements changed, written in place with their journal, under the
// write lock the statements took; the file must still have the stamp it had when its
// pages were first read, as no other program may have written meanwhile.
bool Store::Impl::WritePaged(StoredFile& file, std::string& error)
{
    std::vector<MasterRow> master;
    bool ok = PagedMaster(master, error);
    auto among = [](const std::vector<MasterRow>& rows, const MasterRow& row) {
        return std::any_of(rows.begin(), rows.end(), [&](const MasterRow& other) { return other.rowid == row.rowid; });
    };
    if (!file.pager->InTransaction())
        file.pager->Begin();
    // Objects made or dropped go into sqlite_master. A table the working copy holds goes
    // into its trees whole when it is new, when statements changed its rows, or when an
    // index of it was made or dropped.
    std::set<std::string> rewritten;
    bool tablesChanged = false;
    for (const MasterRow& row : master)
        if (!among(file.report.master, row) && (row.type == "table" || row.type == "index")) {
            rewritten.insert(FoldName(row.type == "table" ? row.name : row.tableName));
            tablesChanged = tablesChanged || row.type == "table";
        }
    for (const MasterRow& row : file.report.master)
        if (!among(master, row)) {
            rewritten.insert(FoldName(row.type == "table" ? row.name : row.tableName));
            tablesChanged = tablesChanged || row.type == "table";
        }
    for (const auto& [name, rows] : changes.Rows(file.database))
        rewritten.insert(FoldName(name));
    ok = ok && ReplaceMasterRows(*file.pager, file.report.master, master, error);
    // The settings the file keeps go into page 1.
    const bool settings = &file == &main && pragmas.metaChanged;
    ok = ok && (!settings || StoreSettings(*file.pager, pragmas.meta, pragmas.stored, error));
    for (const MasterRow& row : master) {
        const bool held = !among(file.report.master, row)
            || (file.stored->FindLoaded(row.name) && !file.stored->Find(row.name));
        if (ok && row.type == "table" && held && rewritten.count(FoldName(row.name)))
            ok = WriteLoadedTable(*file.pager, HeldTableOf(row, master), db, error);
    }
    if (!ok) {
        file.pager->Rollback();
        return false;
    }
    // A transaction that changed no page ends without a write.
    if (!file.pager->Changed()) {
        file.pager->Rollback();
        file.loadedVersion = file.DataVersion(db);
        if (settings)
            pragmas.metaChanged = false;
        return true;
    }
    FileStamp now;
    ok = file.file.LockWriteTakingTurns(error);
    if (ok && (!file.file.Stamp(now) || now != file.stamp)) {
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
    int32_t meta[kMetaCount];
    if (!ReadMeta(*file.pager, meta, error))
        return false;
    file.cookie = meta[0];
    if (settings) {
        std::copy(pragmas.meta, pragmas.meta + kMetaCount, pragmas.stored);
        pragmas.metaChanged = false;
    }
    changes.Clear(file.database);
    watch.Forget(file.database);
    file.report.master = std::move(master);
    file.loadedVersion = file.DataVersion(db);
    // A table made or dropped: the working copy serves the file's tables anew.
    return !tablesChanged || ReadPaged(file, error);
}

bool Store::Impl::ReadAgain(StoredFile& file, std::string& error)
{
    if (file.Replaced() && !file.Reopen(error))
        return false;
    if (ServedByPages(file))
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
    if (!Unsaved(main) && main.ChangedOnDisk() && !ReadAgain(main, error))
        return false;
    for (const auto& file : attached)
        if (!Unsaved(*file) && file->ChangedOnDisk() && !ReadAgain(*file, error))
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
    // A large file loaded whole for a statement is served by its pages again.
    if (saved && wholeForStatement && !Unsaved(main)) {
        wholeFile = wholeForStatement = false;
        saved = Read(main, error);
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
        const bool locked = inTransaction ? file->file.LockWrite(error) : file->file.LockWriteTakingTurns(error);
        // Waiting, the read lock was let go: another program may have written meanwhile.
        if (!locked || !RollBackHotJournal(file->file, error) || (!inTransaction && !ReadPagesAnew(*file, error)))
            return false;
        if (!inTransaction && !Unsaved(*file) && file->ChangedOnDisk() && !ReadAgain(*file, error))
            return false;
    }
    return true;
}

// BEGIN: each file's read lock, held until the transaction ends, so that what it
// reads stays what the file holds; a file another program changed is read again first.
bool Store::Impl::LockForTransaction(std::string& error)
{
    for (StoredFile* file : Files()) {
        if (!file->file.LockRead(error) || !RollBackHotJournal(file->file, error))
            return false;
        if (!Unsaved(*file) && file->ChangedOnDisk() && !ReadAgain(*file, error))
            return false;
    }
    return true;
}

// A file served by pages is read while statements run: under its read lock, from the
// first statement of a text (or the transaction) to the save that ends it.
bool Store::Impl::LockForReading(std::string& error)
{
    if (!main.Paged() || main.file.Held() != DatabaseFile::Lock::None)
        return true;
    return main.file.LockRead(error) && RollBackHotJournal(main.file, error) && ReadPagesAnew(main, error);
}

// Once a lock is taken again, what the file holds may have changed without its stamp
// showing it (on a coarse clock): as the 2.8 engine does, no cached page is trusted,
// and a moved schema cookie has the schema read again.
bool Store::Impl::ReadPagesAnew(StoredFile& file, std::string& error)
{
    if (!file.Paged() || Unsaved(file))
        return true;
    file.pager->Forget();
    int32_t meta[kMetaCount];
    if (!ReadMeta(*file.pager, meta, error))
        return false;
    return meta[0] == file.cookie || ReadPaged(file, error);
}

// Statements the stored tables cannot serve: a trigger on a stored table, an index of one
// inside a transaction (ChangeStoredIndex serves the others), VACUUM, ALTER and
// savepoints.
bool Store::Impl::NeedsWholeFile(const Statement& statement)
{
    // An index or trigger of a table the working copy holds is made there, and written
    // at the save.
    const bool creates = statement.type == StatementType::CreateIndex || statement.type == StatementType::CreateTrigger;
    const bool drops = statement.type == StatementType::DropIndex || statement.type == StatementType::DropTrigger;
    if ((creates || drops) && main.Paged()) {
        std::string ignored;
        const char* type = statement.type == StatementType::DropIndex ? "index" : "trigger";
        const CatalogObject* object = drops && ReadCatalog(ignored) ? catalog.Find(type, statement.name) : nullptr;
        const std::string table = creates ? statement.tableName : object ? object->tableName : std::string();
        return table.empty() || main.stored->Find(table) != nullptr;
    }
    switch (statement.type) {
    case StatementType::Select:
    case StatementType::Insert:
    case StatementType::Update:
    case StatementType::Delete:
    case StatementType::Copy:
    case StatementType::CreateTable:
    case StatementType::DropTable:
    case StatementType::CreateView:
    case StatementType::DropView:
    case StatementType::Begin:
    case StatementType::Commit:
    case StatementType::Rollback:
    case StatementType::Attach:
    case StatementType::Detach:
        return false;
    case StatementType::Pragma:
        return false;  // a setting the file keeps goes into page 1 at the save
    case StatementType::Vacuum:
        // Inside a transaction it is refused in the engine's own words.
        return sqlite3_get_autocommit(db) != 0;
    default:
        return !statement.explain;
    }
}

// Loads main whole for a statement that needs it, what ran before it saved first, as
// the 2.8 engine committed it already; inside a transaction that cannot be, and the
// statement is refused.
bool Store::Impl::LoadWhole(std::string& error)
{
    if (!main.Paged())
        return true;
    // The working copy's database cannot be replaced under an open transaction.
    if (!sqlite3_get_autocommit(db)) {
        error = "this statement needs the whole file loaded, which cannot be done inside a transaction: COMMIT or "
                "ROLLBACK first";
        return false;
    }
    if (Unsaved(main) && !Save(error))
        return false;
    wholeFile = wholeForStatement = true;
    return Read(main, error);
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
    // Only the store writes the open file and its journal.
    if (NamesFileOrJournal(main.path, path)) {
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
    std::unique_ptr<StoredFile> file(new StoredFile);
    file->database = name;
    file->path = AbsolutePath(path);
    file->file.SetTimeout(timeout);
    FileImage image;
    FileStamp readStamp;
    // Inside a transaction the file joins it, under its read lock.
    const bool inTransaction = !sqlite3_get_autocommit(db);
    if (!file->file.Open(file->path, error) || (inTransaction && !file->file.LockRead(error))
        || !file->ReadImage(image, readStamp, error))
        return false;
    if (!ExecSql(db, "ATTACH ':memory:' AS " + QuoteName(name), error))
        return false;
    if (!Load(*file, image, readStamp, error)) {
        std::string ignored;
        ExecSql(db, "DETACH " + QuoteName(name), ignored);
        return false;
    }
    attached.push_back(std::move(file));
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
    if (!ExecSql(db, "DETACH " + QuoteName((*file)->database), error))
        return false;
    changes.Clear((*file)->database);
    watch.Forget((*file)->database);
    attached.erase(file);
    catalogStamp.clear();
    return true;
}

} // namespace v2
