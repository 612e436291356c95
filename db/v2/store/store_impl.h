// The inside of Store, shared by its parts: the files and how they are read and
// written back (store_files.cpp), the statements of a SQL text (store_statements.cpp).
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/v2/store/alter_table.h"
#include "db/v2/translate/catalog.h"
#include "db/v2/store/copy_input.h"
#include "db/v2/sql/grammar_parser.h"
#include "db/v2/pages/journal_writer.h"
#include "db/v2/store/master_table.h"
#include "db/v2/store/pragmas.h"
#include "db/v2/store/progress.h"
#include "db/v2/store/reserved_names.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/store/statement_cache.h"
#include "db/v2/store/statement_watch.h"
#include "db/v2/store/store.h"
#include "db/v2/store/schema_table.h"
#include "db/v2/store/stored_file.h"
#include "db/v2/store/stored_triggers.h"
#include "db/v2/translate/translator.h"
#include "db/v2/translate/value_functions.h"

namespace v2 {

extern const char kNotDatabase[];
extern const char kReadOnly[];
extern const char kTempTriggers[];  // the temporary table of the temporary triggers of stored tables

// False, with what it lacks, when the working copy a load made lacks a table of the
// file: work (the copy, the dump) would lack it too.
bool LacksNoTable(const LoadReport& loaded, const std::string& work, std::string& error);

struct Store::Impl {
    sqlite3* db = nullptr;  // the working copy, made by the first load
    StoredFile main;
    std::vector<std::unique_ptr<StoredFile>> attached;  // version-2 files ATTACH added, in its order
    std::vector<std::string> warnings;
    StatementWatch watch;
    unsigned generation = 0;
    bool vacuumPending = false;  // a VACUUM of the file ran: the next save rewrites it compactly
    WriteFaults faults;
    int timeout = 5000;          // how long a lock waits for other programs, in milliseconds
    ProgressReport progress;     // hears of loads and saves
    bool opening = false;        // only the load of an open may stop

    Catalog catalog;          // the objects as their 2.8 texts describe them
    std::string catalogStamp; // the working copy and schema versions the catalog was read at
    ChangeCounters counters;
    MasterSource master = [this](const std::string& database, std::vector<MasterRow>& rows, std::string& error) {
        return MasterRows(database, rows, error);
    };
    PragmaState pragmas;
    bool opened = false;      // the file was loaded once: its meta values set the connection's settings then

    // Queries the store runs on the working copy for each statement, by their SQL.
    std::map<std::string, std::unique_ptr<PreparedQuery>> queries;
    // The statements that come again with other literals, prepared once; the current
    // one's shape, as written and translated, and what the cache had of it.
    StatementCache cache;
    StatementCache::Shape shape;
    size_t shapeStart = 0, shapeEnd = 0;  // where its text lies
    StatementCache::Head shapeHead;
    TranslateOptions shapeOptions;
    sqlite3_stmt* kept = nullptr;
    std::set<std::string> keptWritten;

    // A VACUUM INTO being run: the file it makes, finished into a version-3 copy once it ran.
    std::string copyPath;

    // COPY: where FROM STDIN reads, and the lines of the one being run.
    std::istream* copyInput = nullptr;
    CopyLines copyLines;
    bool triggersOff = false;

    // The SQL text being run and what its current statement runs on the working copy.
    std::string text;
    std::unique_ptr<Parser> parser;
    Translation translation;
    size_t nextWorking = 0;
    bool changesRows = false;   // the current statement inserts, updates or deletes rows
    bool reservedName = false;  // it makes or drops an object of a name SQLite 3 keeps for itself
    // Reserved names allowed while such a statement's working statement is prepared and
    // runs: changing the setting makes SQLite 3 prepare its statements anew.
    std::unique_ptr<ReservedNamesAllowed> reservedAllowed;
    bool statementConflict = false;  // it names its conflict clause
    size_t countedThrough = 0;  // its working statements whose changes are its change count
    Conflict transactionConflict = Conflict::None;  // BEGIN ON CONFLICT of the open transaction

    // A stored table asks which tables are its file's (while a file loads, the ones
    // being made); a schema table has its changes made in the file's pages.
    StoredTables* loadingStored = nullptr;
    StoredTablesOf storedOf = [this](const std::string& database) { return StoredOf(database); };
    SchemaChanger schemaChanger = [this](StoredTables& tables, const SchemaChange& change, std::string& error) {
        return ChangeSchema(tables, change, error);
    };
    // The triggers of the stored tables, which the stored tables fire.
    StoredTriggers triggers{[this](const std::string& database, const std::string& sql, TriggerProgram& program,
                                   std::string& error) { return CompileTrigger(database, sql, program, error); }};
    bool routed = false;             // the statement being run is a schema change in pages
    bool wrapped = false;            // ... run inside a savepoint of its own
    sqlite3_int64 lastRowidBefore = 0;  // the last inserted rowid before it
    unsigned schemaMoves = 0;        // schema changes made in pages, which the catalog follows
    bool triggersStale = true;       // the temporary triggers of stored tables changed
    size_t tempTriggers = 0;         // how many there are

    ~Impl();

    bool ReadOnly() const { return main.ReadOnly(); }
    int64_t StatementChanges() const;
    std::vector<StoredFile*> Files();  // main, then the attached version-2 files
    bool Unsaved(const StoredFile& file) const;
    // The file behind a database of the working copy (temp: main's, which holds its
    // texts); null for a version-3 file or an unknown name.
    StoredFile* FileOf(const std::string& database);

    // What a load tells progress; the load stops only when the open is to stop.
    ProgressReport LoadProgress() const;
    // Tells progress what a save does to the file ("Saving", "Compacting"): a save never stops.
    void Report(const std::string& doing, const StoredFile& file) const;

    // store_files.cpp
    bool Read(StoredFile& file, std::string& error);
    bool Load(StoredFile& file, const FileImage& image, const FileStamp& readStamp, std::string& error);
    bool OpenFresh(sqlite3** fresh, std::string& error);
    bool ReadPaged(StoredFile& file, std::string& error);
    void ApplyCacheSize();
    bool SetUpConnection(std::string& error);
    bool Adopt(StoredFile& file, sqlite3* fresh, LoadReport& loaded, const int32_t* meta, const FileStamp& readStamp,
               std::string& error);
    StoredTables* StoredOf(const std::string& database);
    bool WritePaged(StoredFile& file, std::string& error);
    bool LockForReading(std::string& error);
    bool ReadPagesAnew(StoredFile& file, std::string& error);
    bool KeepTempTexts(SchemaTexts& kept, std::string& error);
    bool ReplaceDatabase(sqlite3* fresh, const std::string& database, std::string& error);
    bool WriteBack(StoredFile& file, std::string& error);
    bool ReadAgain(StoredFile& file, std::string& error);
    bool ReadChangedFiles(std::string& error);
    bool LockForWrite(std::string& error);
    bool LockForTransaction(std::string& error);
    bool Save(std::string& error);
    bool Attach(const Statement& statement, std::string& error);
    bool Detach(const Statement& statement, std::string& error);

    // store_whole.cpp
    bool LoadScratch(StoredFile& file, FileImage& image, sqlite3** scratch, LoadReport& report, std::string& error,
                     bool forVersion3 = false);
    bool Vacuum(std::string& error);
    bool CopyToVersion3(StoredFile& file, const std::string& sql, const std::string& path, std::string& error);
    bool ConvertToVersion3(const std::string& path, const ConvertOptions& options, std::vector<std::string>& report,
                           std::string& error);

    // store_schema.cpp
    StoredFile* FileOfTables(const StoredTables& tables);
    bool ChangeSchema(StoredTables& tables, const SchemaChange& change, std::string& error);
    bool RefreshStoredSchema(StoredFile& file, std::string& error);
    bool AddMissingIndexes(StoredFile& file, std::string& error);
    bool FollowSchema(std::string& error);
    void NoteTriggers();
    bool CompileTrigger(const std::string& database, const std::string& sql, TriggerProgram& program,
                        std::string& error);
    bool RouteSchema(const Statement& statement, std::string& error);
    bool AlterTable(const std::string& sql, std::string& error);

    // store_statements.cpp
    bool ReadCatalog(std::string& error);
    bool MasterRows(const std::string& database, std::vector<MasterRow>& rows, std::string& error);
    bool CheckCreate(const Statement& statement, std::string& error);
    bool HoldsLargestRowid(const std::string& table);
    std::function<bool(const std::string&)> LargestRowidAsker(bool& asksTemporary);
    bool FinishCopy(std::string& error);
    bool Prepare(const std::string& sql, sqlite3_stmt** statement, std::string& error);
    void LearnShape();
    bool NextStatement(sqlite3_stmt** statement, std::string& error);
    bool Pragma(const Statement& statement, std::string& error);
    bool IntegrityCheck(std::string& error);
    bool ReadCopyInput(std::string& error);
    bool CheckCopyTarget(const std::string& path, std::string& error);
    void EnableTriggers(bool on);
};

} // namespace v2
