#include "db/v2/store.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/v2/alter_table.h"
#include "db/v2/convert_v3.h"
#include "db/v2/file.h"
#include "db/v2/file_image.h"
#include "db/v2/file_writer.h"
#include "db/v2/format.h"
#include "db/v2/grammar.h"
#include "db/v2/grammar_parser.h"
#include "db/v2/journal_rollback.h"
#include "db/v2/journal_writer.h"
#include "db/v2/rescue_open.h"
#include "db/v2/same_file.h"
#include "db/v2/sql_query.h"
#include "db/v2/statement_watch.h"
#include "db/v2/translator.h"
#include "db/v2/version3_copy.h"

namespace v2 {

namespace {

const char kNotDatabase[] = "file is encrypted or is not a database";
const char kReadOnly[] = "attempt to write a readonly database";
const char kChangedElsewhere[] = "the database file was changed by another program";

std::string UnableToOpen(const std::string& path)
{
    return "unable to open database: " + path;
}

// Statements of SQLite 3 that the 2.8 grammar lacks; they run as SQLite 3 takes them.
bool IsForeignStatement(const std::vector<std::string>& words)
{
    if (words.empty())
        return false;
    for (const char* word : {"ALTER", "WITH", "REINDEX", "ANALYZE", "SAVEPOINT", "RELEASE"})
        if (SameName(words[0], word))
            return true;
    // VACUUM INTO, which copies the working copy into a new file.
    return SameName(words[0], "VACUUM")
        && ((words.size() > 1 && SameName(words[1], "INTO")) || (words.size() > 2 && SameName(words[2], "INTO")));
}

bool IsChange(StatementType type)
{
    return type == StatementType::Insert || type == StatementType::Update || type == StatementType::Delete;
}

// The file's state on disk through its path: it differs from the descriptor's when
// another program replaced the file.
bool PathStamp(const std::string& path, FileStamp& stamp)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    stamp = FileStamp::Of(info);
    return true;
}

} // namespace

FileKind DetectFileKind(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Unreadable;
    if (S_ISDIR(info.st_mode))
        return FileKind::Directory;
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

struct Store::Impl {
    std::string path;
    bool readOnlyAsked = false;  // the file is opened read-only, also when opened again
    bool rescue = false;         // read for rescue: damage logged, hot journal left alone
    DamageLog damage;            // what the last rescue read of the file met
    DatabaseFile file;
    sqlite3* db = nullptr;
    LoadReport report;
    std::vector<std::string> warnings;
    ChangeLog changes;
    unsigned loadedVersion = 0;  // the working copy's data version right after loading
    unsigned generation = 0;
    FileStamp stamp;       // of the content the working copy was loaded from
    uint64_t hash = 0;
    LoadedSchema loaded;  // the working copy's schema right after loading
    StatementWatch watch;
    bool vacuumPending = false;  // a VACUUM of the file ran: the next save rewrites it compactly
    WriteFaults faults;

    SchemaTexts texts;        // the 2.8 text of each object of the working copy, by its text there
    Catalog catalog;          // the objects as their 2.8 texts describe them
    std::string catalogStamp; // the working copy and schema versions the catalog was read at
    ChangeCounters counters;
    MasterSource master = [this](bool temp, std::vector<MasterRow>& rows, std::string& error) {
        return MasterRows(temp, rows, error);
    };

    // Queries the store runs on the working copy for each statement, by their SQL.
    std::map<std::string, std::unique_ptr<PreparedQuery>> queries;

    // Whether a table holds the rowid beyond which the 2.8 engine takes random ones.
    bool HoldsLargestRowid(const std::string& table)
    {
        std::unique_ptr<PreparedQuery>& query = queries["SELECT max(rowid) >= 2147483647 FROM " + table];
        std::string ignored;
        if (!query) {
            query.reset(new PreparedQuery);
            if (!query->Prepare(db, "SELECT max(rowid) >= 2147483647 FROM " + table, ignored))
                return false;
        }
        sqlite3_stmt* statement = query->Get();
        const bool full = statement && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) != 0;
        if (statement)
            sqlite3_reset(statement);
        return full;
    }

    // An ALTER TABLE being run: the objects it alters with their new 2.8 texts, and
    // the working copy's texts before it ran.
    AlterPlan alter;
    std::map<std::string, std::string> beforeAlter;

    bool PlanAlter(const std::string& sql, std::string& error)
    {
        std::vector<WorkingObject> objects;
        if (!ReadWorkingObjects(db, &texts, objects, error))
            return false;
        std::vector<WorkingObject> working;
        if (!ReadWorkingObjects(db, nullptr, working, error) || !v2::PlanAlter(sql, objects, alter, error)) {
            alter = AlterPlan();
            return false;
        }
        beforeAlter.clear();
        for (const WorkingObject& object : working)
            beforeAlter[ObjectKey(object.type, object.name)] = object.sql;
        translation.statements.push_back(alter.workingSql);
        return true;
    }

    // After the ALTER TABLE ran: each text it changed in the working copy stands for the new 2.8 text.
    void NoteAlteredTexts()
    {
        std::vector<WorkingObject> working;
        std::string ignored;
        if (alter.altered.empty() || !ReadWorkingObjects(db, nullptr, working, ignored))
            return;
        for (const WorkingObject& object : working) {
            const std::string key = ObjectKey(object.type, object.name);
            const auto before = beforeAlter.find(key);
            if (before != beforeAlter.end() && before->second == object.sql)
                continue;  // not altered
            for (const WorkingObject& altered : alter.altered)
                if (ObjectKey(altered.type, altered.name) == key)
                    texts[object.sql] = altered.sql;
        }
        alter = AlterPlan();
    }

    // After VACUUM INTO made its file from the working copy.
    bool FinishCopy(std::string& error)
    {
        std::vector<WorkingObject> objects, working;
        const std::string path = copyPath;
        copyPath.clear();
        return ReadWorkingObjects(db, &texts, objects, error) && ReadWorkingObjects(db, nullptr, working, error)
            && FinishVersion3Copy(path, objects, working, error);
    }

    // A VACUUM INTO being run: the file it makes, finished into a version-3 copy once it ran.
    std::string copyPath;

    // The SQL text being run and what its current statement runs on the working copy.
    std::string text;
    std::unique_ptr<Parser> parser;
    Translation translation;
    size_t nextWorking = 0;
    bool changesRows = false; // the current statement inserts, updates or deletes rows

    ~Impl()
    {
        queries.clear();
        sqlite3_close(db);
    }

    // Reads the working copy's schema into the catalog when it changed.
    bool ReadCatalog(std::string& error)
    {
        const std::string now = std::to_string(generation) + "/" + std::to_string(watch.SchemaChanges());
        if (now == catalogStamp)
            return true;
        catalog.Clear();
        for (bool temp : {false, true}) {
            std::vector<WorkingObject> objects;
            if (!ReadWorkingObjects(db, &texts, objects, error, temp))
                return false;
            for (const WorkingObject& object : objects)
                catalog.Add({object.type, object.name, object.tableName, object.sql, temp});
        }
        catalogStamp = now;
        return true;
    }

    // sqlite_master as the file will hold it once saved.
    bool MasterRows(bool temp, std::vector<MasterRow>& rows, std::string& error)
    {
        rows.clear();
        std::vector<WorkingObject> working;
        if (!ReadWorkingObjects(db, &texts, working, error, temp))
            return false;
        std::vector<PlannedObject> plan;
        std::string ignored;
        if (!temp && PlanSchema(report.master, working, loaded, false, plan, ignored)) {
            for (const PlannedObject& object : plan)
                rows.push_back({object.rowid, object.type, object.name, object.tableName, object.hasSql, object.sql,
                                object.HasTree() ? object.root : 0});
            return true;
        }
        // What cannot be planned is still listed, as the working copy has it.
        int32_t rowid = 0;
        for (const WorkingObject& object : working)
            rows.push_back({++rowid, object.type, object.name, object.tableName, true, object.sql, 0});
        return true;
    }

    // The statements of the file's schema, checked as the 2.8 engine checks what is
    // typed: against the objects the file will hold alongside.
    bool CheckCreate(const Statement& statement, std::string& error)
    {
        const bool creates = statement.type == StatementType::CreateTable || statement.type == StatementType::CreateIndex
            || statement.type == StatementType::CreateView || statement.type == StatementType::CreateTrigger;
        if (!creates || statement.explain)
            return true;
        StoredSchema schema;
        std::string ignored;
        for (const CatalogObject& object : catalog.Objects())
            if (!object.sql.empty())
                CheckStoredSql(object.sql, schema, ignored);
        const std::string sql = text.substr(statement.start, statement.lastTokenEnd - statement.start);
        Parser check(sql, &schema);
        check.CheckAsNew();
        Statement checked;
        if (check.Next(checked) == Parser::Step::Statement)
            return true;
        error = check.EngineMessage();
        return false;
    }

    bool Prepare(const std::string& sql, sqlite3_stmt** statement, std::string& error)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), statement, nullptr) == SQLITE_OK)
            return true;
        error = sqlite3_errmsg(db);
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return false;
    }

    bool NextStatement(sqlite3_stmt** statement, std::string& error)
    {
        *statement = nullptr;
        while (nextWorking >= translation.statements.size()) {
            translation = Translation();
            alter = AlterPlan();
            copyPath.clear();
            nextWorking = 0;
            changesRows = false;
            if (!parser)
                return true;
            watch.StartStatement();
            if (sqlite3_get_autocommit(db) && !Unsaved() && ChangedOnDisk() && !ReadAgain(error))
                return false;
            const std::vector<std::string> words = parser->NextWords(3);
            if (IsForeignStatement(words)) {
                size_t start = 0, end = 0;
                parser->Skip(start, end);
                const std::string sql = text.substr(start, end - start);
                if (SameName(words[0], "ALTER")) {
                    if (!ReadCatalog(error) || !PlanAlter(sql, error))
                        return false;
                    break;
                }
                if (SameName(words[0], "VACUUM")) {
                    copyPath = VacuumIntoFile(sql);
                    if (copyPath.empty()) {
                        error = "VACUUM INTO needs the name of its file as a text in single quotes";
                        return false;
                    }
                    if (NamesFileOrJournal(path, copyPath)) {
                        error = "VACUUM INTO cannot write the open database file or its journal";
                        return false;
                    }
                }
                translation.statements.push_back(sql);
                break;
            }
            Statement next;
            switch (parser->Next(next)) {
            case Parser::Step::End:
                parser.reset();
                return true;
            case Parser::Step::Refused:
                error = parser->EngineMessage();
                parser.reset();
                return false;
            case Parser::Step::Statement:
                break;
            }
            if (next.type == StatementType::Attach && NamesFileOrJournal(path, next.file)) {
                error = "cannot attach the open database file or its journal";
                return false;
            }
            TranslateOptions options;
            options.inTransaction = !sqlite3_get_autocommit(db);
            options.holdsLargestRowid = [this](const std::string& table) { return HoldsLargestRowid(table); };
            if (!ReadCatalog(error) || !CheckCreate(next, error)
                || !Translate(next, text, catalog, db, translation, error, options))
                return false;
            for (const auto& pair : translation.texts)
                texts[pair.first] = pair.second;
            changesRows = IsChange(next.type) && !next.explain;
        }
        return Prepare(translation.statements[nextWorking++], statement, error);
    }

    bool ReadOnly() const { return report.readOnly || !file.IsWritable(); }

    // Moves with every committed change to the working copy's main database (not
    // with queries, temporary objects or VACUUM INTO a new file).
    unsigned DataVersion() const
    {
        unsigned version = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
            return loadedVersion + 1;  // unknown: take it as changed
        return version;
    }
    bool Unsaved() const { return DataVersion() != loadedVersion; }

    // Reads the whole file under the read lock, after rolling back a hot journal
    // (a rescue read leaves it alone).
    bool ReadImage(FileImage& image, FileStamp& readStamp, std::string& error)
    {
        damage = DamageLog();
        if (rescue)
            NoteLeftJournal(path, damage);
        const bool ok = file.LockRead(error) && (rescue || RollBackHotJournal(file, error))
            && ReadLocked(image, readStamp, error);
        file.Unlock();
        return ok;
    }

    // Reads the whole file under the lock the caller holds.
    bool ReadLocked(FileImage& image, FileStamp& readStamp, std::string& error)
    {
        const int64_t size = file.Size();
        if (size < 0 || !file.Stamp(readStamp)) {
            error = "disk I/O error: " + std::string(std::strerror(errno));
            return false;
        }
        // The 2.8 engine would take a short file for an empty database and overwrite it.
        if (size > 0 && size < int64_t(kPageSize)) {
            error = kNotDatabase;
            return false;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size(), error))
            return false;
        return rescue ? LoadRescueImage(std::move(bytes), image, damage, error) : image.Load(std::move(bytes), error);
    }

    // Loads a new working copy from image; the old one stays when that fails.
    bool Load(const FileImage& image, const FileStamp& readStamp, std::string& error)
    {
        sqlite3* fresh = nullptr;
        // No mutex of its own: every call comes under the connection's lock.
        if (sqlite3_open_v2(":memory:", &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            error = fresh ? sqlite3_errmsg(fresh) : "out of memory";
            sqlite3_close(fresh);
            return false;
        }
        LoadReport loaded;
        if (!PrepareWorkingCopy(fresh, &counters, &master, error)
            || !LoadWorkingCopy(image, fresh, loaded, error, rescue ? &damage : nullptr)) {
            sqlite3_close(fresh);
            return false;
        }
        if (rescue)
            FinishRescueReport(image, fresh, damage, loaded);
        std::vector<std::string> lines = loaded.warnings;
        // A rescue report says itself that the file is open read-only; asked for, it needs no word.
        if (!readOnlyAsked && !file.IsWritable())
            lines.push_back("the file may not be written: it is open read-only");
        else if (!rescue && loaded.readOnly)
            lines.push_back("the file is open read-only, so that nothing stored in it is lost");
        queries.clear();
        sqlite3_close(db);
        db = fresh;
        report = std::move(loaded);
        texts = report.texts;
        catalogStamp.clear();
        warnings = std::move(lines);
        changes.Watch(db);
        watch.Watch(db);
        vacuumPending = false;
        loadedVersion = DataVersion();
        ++generation;
        stamp = readStamp;
        hash = image.Hash();
        return NoteLoadedSchema(error);
    }

    bool NoteLoadedSchema(std::string& error)
    {
        std::vector<WorkingObject> objects;
        if (!ReadWorkingObjects(db, &texts, objects, error))
            return false;
        loaded.Note(objects);
        return true;
    }

    bool Read(std::string& error)
    {
        FileImage image;
        FileStamp readStamp;
        return ReadImage(image, readStamp, error) && Load(image, readStamp, error);
    }

    // True when the file on disk may hold other content than the working copy was loaded from.
    bool ChangedOnDisk() const
    {
        FileStamp now;
        return !file.Stamp(now) || Replaced() || now != stamp;
    }

    // Writes the working copy over the file, under the write lock, if the file still
    // holds what the working copy was loaded from.
    bool WriteBack(std::string& error)
    {
        if (Replaced()) {
            error = kChangedElsewhere;
            return false;
        }
        FileImage stored;
        FileStamp readStamp;
        SavedFile saved;
        bool ok = file.LockRead(error) && RollBackHotJournal(file, error) && file.LockWrite(error)
            && ReadLocked(stored, readStamp, error);
        if (ok && stored.Hash() != hash) {
            error = kChangedElsewhere;
            ok = false;
        }
        const SaveSource source{&stored, db, &loaded, &changes, &watch.RebuiltTables(), &texts, vacuumPending};
        ok = ok && BuildSavedFile(source, saved, error) && WriteInPlace(file, stored.PageCount(), saved.image, error, faults);
        FileStamp written;
        ok = ok && file.Stamp(written);
        file.Unlock();
        if (!ok)
            return false;
        // What the next save compares against is the file just written.
        FileImage image;
        if (!image.Load(std::move(saved.image), error))
            return false;
        if (saved.schemaChanged || saved.reloadNeeded || vacuumPending)
            return Load(image, written, error);
        stamp = written;
        hash = image.Hash();
        changes.Clear();
        watch.Forget();
        loadedVersion = DataVersion();
        return true;
    }

    // True when the path now names another file than the one held open.
    bool Replaced() const
    {
        FileStamp atPath;
        FileStamp now;
        return PathStamp(path, atPath) && file.Stamp(now) && (atPath.device != now.device || atPath.inode != now.inode);
    }

    bool ReadAgain(std::string& error)
    {
        if (Replaced() && !file.Open(path, error, readOnlyAsked))
            return false;
        FileImage image;
        FileStamp readStamp;
        if (!ReadImage(image, readStamp, error))
            return false;
        if (image.Hash() == hash) {
            stamp = readStamp;  // touched, not changed
            return true;
        }
        return Load(image, readStamp, error);
    }
};

Store::Store() : m_impl(new Impl) {}
Store::~Store() = default;

bool Store::Open(const std::string& path, std::string& error, bool readOnly, bool rescue)
{
    Impl& impl = *m_impl;
    impl.path = path;
    impl.rescue = rescue;
    impl.readOnlyAsked = readOnly = readOnly || rescue;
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
    case FileKind::NotDatabase:
        if (rescue)
            break;  // a damaged header may still lead to readable pages
        [[fallthrough]];
    default:
        error = kNotDatabase;
        return false;
    }
    return impl.file.Open(path, error, readOnly) && impl.Read(error);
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
    // A read-only file still answers queries and can be copied out with VACUUM INTO.
    Impl& impl = *m_impl;
    const VacuumTarget vacuum = VacuumTargetOf(sqlite3_sql(statement));
    if (impl.ReadOnly() && !sqlite3_stmt_readonly(statement) && !sqlite3_stmt_isexplain(statement)
        && vacuum != VacuumTarget::Into) {
        error = kReadOnly;
        return false;
    }
    if (vacuum == VacuumTarget::File && !sqlite3_get_autocommit(impl.db)) {
        error = "cannot VACUUM from within a transaction";
        return false;
    }
    return impl.watch.Check(error);
}

bool Store::AfterStatement(sqlite3_stmt*, bool succeeded, std::string& error)
{
    Impl& impl = *m_impl;
    if (succeeded)
        impl.NoteAlteredTexts();
    if (succeeded && !impl.copyPath.empty() && !impl.FinishCopy(error))
        return false;
    // The rows of a statement's last working statement are the statement's rows.
    if (impl.changesRows && impl.nextWorking == impl.translation.statements.size()) {
        impl.counters.lastStatement = sqlite3_changes(impl.db);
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
    return m_impl->MasterRows(false, rows, error);
}

bool Store::ConvertToVersion3(const std::string& path, const ConvertOptions& options, std::vector<std::string>& report,
                              std::string& error)
{
    if (NamesFileOrJournal(m_impl->path, path)) {
        error = "the version 3 file cannot be the open database file or its journal";
        return false;
    }
    return v2::ConvertToVersion3(m_impl->db, m_impl->texts, path, options, report, error);
}

void Store::SetWriteFaults(const WriteFaults& faults)
{
    m_impl->faults = faults;
}

bool Store::Save(std::string& error)
{
    Impl& impl = *m_impl;
    if (!sqlite3_get_autocommit(impl.db) || (!impl.Unsaved() && !impl.vacuumPending))
        return true;
    if (!impl.ReadOnly() && impl.WriteBack(error))
        return true;
    if (impl.ReadOnly())
        error = kReadOnly;
    // Show what the file holds again; if even that fails, the changes stay unsaved.
    std::string reread;
    if (!impl.Replaced() || impl.file.Open(impl.path, reread, impl.readOnlyAsked))
        impl.Read(reread);
    return false;
}

} // namespace v2
