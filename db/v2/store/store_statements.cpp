// The statements of a SQL text run on a store: each 2.8 statement read, checked and
// translated into what the working copy runs, or carried out by the store itself
// (PRAGMA, ATTACH, DETACH, the input of COPY).
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sqlite3.h>
#include <string_view>

#include "db/v2/sql/grammar.h"
#include "db/v2/rescue/integrity_check.h"
#include "db/v2/pages/same_file.h"
#include "db/v2/store/store_impl.h"
#include "db/v2/store/stored_schema.h"
#include "db/v2/rescue/version3_copy.h"

namespace v2 {

namespace {

// The two statements of SQLite 3 kept on version-2 files although the 2.8 grammar
// lacks them: ALTER TABLE, whose result is a table the engine reads, and VACUUM INTO,
// which writes a new version-3 file and leaves this one alone. Every other statement
// of SQLite 3 (WITH, REINDEX, SAVEPOINT, ...) gets the engine's syntax error, as values
// SQLite 3 computes its own way would otherwise reach the file.
bool IsForeignStatement(const std::vector<std::string>& words)
{
    if (words.empty())
        return false;
    if (SameName(words[0], "ALTER"))
        return true;
    return SameName(words[0], "VACUUM")
        && ((words.size() > 1 && SameName(words[1], "INTO")) || (words.size() > 2 && SameName(words[2], "INTO")));
}

// Statements that may write a file: they take its write lock before they are translated.
bool MayWrite(const Statement& statement)
{
    switch (statement.type) {
    case StatementType::Insert:
    case StatementType::Update:
    case StatementType::Delete:
    case StatementType::Copy:
    case StatementType::Vacuum:
    case StatementType::DropTable:
    case StatementType::DropIndex:
    case StatementType::DropView:
    case StatementType::DropTrigger:
        return !statement.explain;
    case StatementType::CreateTable:
    case StatementType::CreateIndex:
    case StatementType::CreateView:
    case StatementType::CreateTrigger:
        return !statement.explain && !statement.temp;
    default:
        return false;
    }
}

bool MakesOrDrops(StatementType type)
{
    switch (type) {
    case StatementType::CreateTable:
    case StatementType::CreateIndex:
    case StatementType::CreateView:
    case StatementType::CreateTrigger:
    case StatementType::DropTable:
    case StatementType::DropView:
        return true;
    default:
        return false;
    }
}

bool IsChange(StatementType type)
{
    return type == StatementType::Insert || type == StatementType::Update || type == StatementType::Delete;
}

// The column of the row count_changes adds to a change.
const char* ChangeCountName(StatementType type)
{
    return type == StatementType::Insert ? "rows inserted" : type == StatementType::Update ? "rows updated" : "rows deleted";
}

// The shape of the statement the parser comes to next, read from its tokens ahead of
// the parse; begin and stop: its tokens (a change, which alone has a shape, ends at its
// first ;).
StatementCache::Shape ShapeAhead(const std::string& text, const Parser& parser, const TranslateOptions& options,
                                 size_t& begin, size_t& stop)
{
    const std::vector<Token>& tokens = parser.Tokens();
    begin = std::min(parser.TokenIndex(), tokens.size());  // past the end after the last statement
    while (begin < tokens.size() && tokens[begin].type == TokenType::Semicolon)
        ++begin;
    stop = begin;
    while (stop < tokens.size() && tokens[stop].type != TokenType::Semicolon)
        ++stop;
    stop = std::min(stop + 1, tokens.size());
    return StatementCache::ShapeOf(text, tokens.data() + begin, tokens.data() + stop, options);
}

} // namespace

// VACUUM INTO makes a new file: never one of the store's files or their journals.
bool Store::Impl::CheckCopyTarget(const std::string& path, std::string& error)
{
    for (StoredFile* file : Files()) {
        if (NamesFileOrJournal(file->path, path)) {
            error = "VACUUM INTO cannot write the open database file " + file->path + " or its journal";
            return false;
        }
    }
    return true;
}

// Reads the schema into the catalog when it changed: main, temp, then each attached
// database. A file served by its pages is described by its sqlite_master, as the 2.8
// engine reads it (an object whose text the engine leaves out is left out); temp and a
// version-3 file by the working copy's objects, with their 2.8 texts.
bool Store::Impl::ReadCatalog(std::string& error)
{
    // Asked before every statement: the three counts as bytes, made without allocating.
    const unsigned counts[] = {generation, watch.SchemaChanges(), schemaMoves};
    const std::string_view now(reinterpret_cast<const char*>(counts), sizeof counts);
    if (now == catalogStamp)
        return true;
    catalog.Clear();
    cache.Clear();
    triggers.ForgetPrograms();
    std::vector<std::string> databases;
    if (!EachRow(db, "PRAGMA database_list", error, [&](sqlite3_stmt* row) {
            databases.push_back(ColumnText(row, 1));
            return true;
        }))
        return false;
    for (const std::string& database : databases) {
        const bool temp = database == "temp";
        const StoredFile* file = temp ? nullptr : FileOf(database);
        const std::string attachedName = temp || database == "main" ? "" : database;
        std::vector<WorkingObject> objects;
        if (file && file->Paged()) {
            for (const MasterRow& row : file->report.master)
                if (row.hasSql && !file->report.leftOut.count(row.rowid))
                    objects.push_back({row.type, row.name, row.tableName, row.sql, 0});
        } else if (!ReadWorkingObjects(db, temp ? &main.texts : file ? &file->texts : nullptr, objects, error,
                                       database)) {
            return false;
        }
        if (temp && tempTriggers && !EachRow(db, "SELECT name, tbl_name, sql FROM temp." + QuoteName(kTempTriggers) + " ORDER BY rowid",
                             error, [&](sqlite3_stmt* row) {
                                 objects.push_back({"trigger", ColumnText(row, 0), ColumnText(row, 1),
                                                    ColumnText(row, 2), 0});
                                 return true;
                             }))
            return false;
        for (const WorkingObject& object : objects)
            catalog.Add({object.type, object.name, object.tableName, object.sql, temp, attachedName,
                         file && file->Paged()});
    }
    catalogStamp = now;
    return true;
}

// sqlite_master of a database as its file will hold it once saved.
bool Store::Impl::MasterRows(const std::string& database, std::vector<MasterRow>& rows, std::string& error)
{
    rows.clear();
    const StoredFile* file = FileOf(database);
    const bool temp = SameName(database, "temp");
    // Served by pages, the file's schema is its sqlite_master.
    if (file && !temp && file->Paged()) {
        rows = file->report.master;
        return true;
    }
    std::vector<WorkingObject> working;
    if (!ReadWorkingObjects(db, file ? &file->texts : nullptr, working, error, temp ? "temp" : database))
        return false;
    // A file read for rescue, or temp: the objects as the working copy has them. The 2.8
    // engine's temporary database gives each table and index a page of its own from
    // page 3 on, in the order they were made.
    int32_t rowid = 0;
    uint32_t page = 2;
    for (const WorkingObject& object : working) {
        const bool tree = temp && (object.type == "table" || object.type == "index");
        rows.push_back({++rowid, object.type, object.name, object.tableName, true, object.sql, tree ? ++page : 0u});
    }
    return true;
}

// The statements of the file's schema, checked as the 2.8 engine checks what is
// typed: against the objects the file will hold alongside.
bool Store::Impl::CheckCreate(const Statement& statement, std::string& error)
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

// Whether a table holds the rowid beyond which the 2.8 engine takes random ones.
bool Store::Impl::HoldsLargestRowid(const std::string& table)
{
    // A stored table takes a new row's rowid as the engine does on its own.
    if (table.compare(0, 5, "temp.") != 0)
        return false;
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

// HoldsLargestRowid for the translator, noting in asksTemporary whether it asked of a
// temporary table: whether one is full changes as its rows do, so such a translation
// cannot be kept.
std::function<bool(const std::string&)> Store::Impl::LargestRowidAsker(bool& asksTemporary)
{
    return [this, &asksTemporary](const std::string& table) {
        asksTemporary = asksTemporary || table.compare(0, 5, "temp.") == 0;
        return HoldsLargestRowid(table);
    };
}

// After VACUUM INTO made its file from the working copy.
bool Store::Impl::FinishCopy(std::string& error)
{
    std::vector<WorkingObject> objects, working;
    const std::string path = copyPath;
    copyPath.clear();
    return ReadWorkingObjects(db, &main.texts, objects, error) && ReadWorkingObjects(db, nullptr, working, error)
        && FinishVersion3Copy(path, objects, working, error);
}

bool Store::Impl::Prepare(const std::string& sql, sqlite3_stmt** statement, std::string& error)
{
    reservedAllowed.reset(reservedName ? new ReservedNamesAllowed(db, true) : nullptr);
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), statement, nullptr) == SQLITE_OK)
        return true;
    error = sqlite3_errmsg(db);
    sqlite3_finalize(*statement);
    *statement = nullptr;
    return false;
}

bool Store::Impl::NextStatement(sqlite3_stmt** statement, std::string& error)
{
    *statement = nullptr;
    reservedAllowed.reset();
    EnableTriggers(true);
    while (nextWorking >= translation.statements.size()) {
        translation = Translation();
        copyPath.clear();
        nextWorking = 0;
        changesRows = false;
        reservedName = false;
        if (!parser)
            return true;
        watch.StartStatement();
        if (!LockForReading(error) || !ReadChangedFiles(error))
            return false;
        // A statement that comes again with other literals is translated and prepared
        // once: its shape finds what was made of it, and it is not parsed again either
        // (its tokens differ from the first one's only in literals of the same kinds,
        // which the grammar takes alike).
        TranslateOptions options;
        options.inTransaction = !sqlite3_get_autocommit(db);
        options.transactionConflict = transactionConflict;
        options.fullColumnNames = pragmas.fullColumnNames;
        options.shortColumnNames = pragmas.shortColumnNames;
        const size_t first = parser->TokenIndex();
        size_t begin = 0, stop = 0;
        shape = ShapeAhead(text, *parser, options, begin, stop);
        const std::vector<std::string> words = shape.key.empty() ? parser->NextWords(3) : std::vector<std::string>();
        if (IsForeignStatement(words)) {
            size_t start = 0, end = 0;
            parser->Skip(start, end);
            const std::string sql = text.substr(start, end - start);
            if (SameName(words[0], "ALTER")) {
                if (!AlterTable(sql, error))
                    return false;
                continue;
            }
            // VACUUM INTO leaves the file alone.
            if (!SameName(words[0], "VACUUM") && !LockForWrite(error))
                return false;
            if (SameName(words[0], "VACUUM")) {
                copyPath = VacuumIntoFile(sql);
                if (copyPath.empty()) {
                    error = "VACUUM INTO needs the name of its file as a text in single quotes";
                    return false;
                }
                if (!CheckCopyTarget(copyPath, error))
                    return false;
                // A version-2 file is copied from its image, read whole for it.
                StoredFile* file = FileOf(words.size() > 1 && !SameName(words[1], "INTO") ? words[1] : "main");
                if (file && file->Paged() && !SameName(words[1], "temp")) {
                    const std::string path = copyPath;
                    copyPath.clear();
                    if (!CopyToVersion3(*file, sql, path, error))
                        return false;
                    continue;
                }
            }
            translation.statements.push_back(sql);
            break;
        }
        Statement next;
        const bool known = !shape.key.empty() && cache.Knows(shape, next);
        if (known) {
            parser->SetTokenIndex(stop);
        } else {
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
            // The shape is the statement's where the parse read just its tokens.
            if (std::min(parser->TokenIndex(), parser->Tokens().size()) != stop)
                shape = StatementCache::Shape();
        }
        if (next.type == StatementType::Pragma && !next.explain) {
            if (!Pragma(next, error))
                return false;
            continue;
        }
        if ((next.type == StatementType::Attach || next.type == StatementType::Detach) && !next.explain) {
            if (!(next.type == StatementType::Attach ? Attach(next, error) : Detach(next, error)))
                return false;
            continue;
        }
        if (MayWrite(next) && !LockForWrite(error))
            return false;
        // What ran before a transaction is committed, as the 2.8 engine committed each
        // statement: the transaction, if never committed, takes only its own changes.
        if (next.type == StatementType::Begin && !next.explain && sqlite3_get_autocommit(db)
            && (!Save(error) || !LockForTransaction(error)))
            return false;
        if (next.type == StatementType::Begin && !next.explain)
            transactionConflict = next.conflict;
        options.inTransaction = !sqlite3_get_autocommit(db);
        options.transactionConflict = transactionConflict;
        shapeStart = parser->Tokens()[begin].offset;
        shapeHead = {next.type, next.conflict};
        shapeEnd = parser->Position();
        kept = nullptr;
        if (!ReadCatalog(error) || !CheckCreate(next, error))
            return false;
        if (!shape.key.empty())
            kept = cache.Take(shape, translation, keptWritten);
        // The cache was emptied since: the statement is read after all.
        if (!kept && known) {
            parser->SetTokenIndex(first);
            if (parser->Next(next) != Parser::Step::Statement) {
                error = parser->EngineMessage();
                parser.reset();
                return false;
            }
        }
        // Whether a temporary table is full changes as its rows do: such a translation is not kept.
        bool asksTemporary = false;
        options.holdsLargestRowid = LargestRowidAsker(asksTemporary);
        if (!kept && !Translate(next, text, catalog, db, translation, error, options))
            return false;
        if (asksTemporary)
            shape = StatementCache::Shape();
        shapeOptions = options;
        shapeOptions.holdsLargestRowid = nullptr;
        // Only in what the 2.8 engine holds: a version-3 file keeps SQLite 3's rules.
        reservedName = MakesOrDrops(next.type) && ReservedInSqlite3(next.name)
            && (next.temp || FileOf(next.database.empty() ? "main" : next.database));
        if (!RouteSchema(next, error))
            return false;
        // A schema change SQLite 3 is told of too is one statement: all of it or nothing.
        wrapped = routed && translation.statements.size() > 1;
        if (wrapped) {
            translation.statements.insert(translation.statements.begin(), "SAVEPOINT v2_statement");
            translation.statements.push_back("RELEASE v2_statement");
        }
        for (const auto& pair : translation.texts)
            main.texts[pair.first] = pair.second;
        if (translation.copies && !ReadCopyInput(error))
            return false;
        changesRows = IsChange(next.type) && !next.explain;
        statementConflict = next.conflict != Conflict::None && next.type != StatementType::Begin;
        countedThrough = translation.statements.size();
        if (changesRows && pragmas.countChanges)
            translation.statements.push_back("SELECT v2_last_statement_change_count() AS "
                                             + QuoteName(ChangeCountName(next.type)));
    }
    // Triggers do not fire for COPY: they stay off while it runs (turning them on
    // again makes SQLite 3 prepare the statement anew, with its triggers).
    if (translation.copies)
        EnableTriggers(false);
    // A statement's own conflict clause overrides the constraints' (the clause of COPY too).
    for (StoredFile* file : Files())
        if (file->Paged()) {
            file->stored->skippedRows = 0;
            file->stored->changing = changesRows;
            file->stored->explicitConflict = statementConflict;
        }
    if (kept && nextWorking == 0) {
        watch.Replay(keptWritten);
        *statement = kept;
        ++nextWorking;
        return true;
    }
    if (!Prepare(translation.statements[nextWorking++], statement, error))
        return false;
    if (nextWorking == 1 && !shape.key.empty())
        LearnShape();
    return true;
}

// The statement just prepared, with stand-ins for its literals: kept when only they move.
void Store::Impl::LearnShape()
{
    bool asksTemporary = false;
    TranslateOptions options = shapeOptions;
    options.holdsLargestRowid = LargestRowidAsker(asksTemporary);
    cache.Learn(shape, shapeHead, text.substr(shapeStart, shapeEnd - shapeStart), translation, watch.WrittenDatabases(),
                [&](const std::string& statement, Translation& other) {
                    Parser parser(statement, nullptr);
                    parser.AllStatements();
                    Statement parsed;
                    std::string ignored;
                    return parser.Next(parsed) == Parser::Step::Statement
                        && Translate(parsed, statement, catalog, db, other, ignored, options) && !asksTemporary;
                });
}

// PRAGMA integrity_check: each file read whole and checked; "ok" when none has a problem.
bool Store::Impl::IntegrityCheck(std::string& error)
{
    std::vector<std::vector<std::string>> problems;
    for (StoredFile* file : Files()) {
        FileImage image;
        FileStamp ignored;
        if (!file->ReadImage(image, ignored, error))
            return false;
        for (const std::string& row : CheckIntegrity(image, file->database))
            if (row != "ok")
                problems.push_back({row});
    }
    if (problems.empty())
        problems.push_back({"ok"});
    translation.statements.push_back(LiteralRows({"integrity_check"}, problems));
    return true;
}

bool Store::Impl::Pragma(const Statement& statement, std::string& error)
{
    if (SameName(statement.name, "integrity_check"))
        return IntegrityCheck(error);
    if (StoresSetting(statement) && !LockForWrite(error))
        return false;
    pragmas.inTransaction = !sqlite3_get_autocommit(db);
    pragmas.databases = {{"main", main.path}, {"temp", ""}};
    for (const auto& file : attached)
        pragmas.databases.emplace_back(file->database, file->path);
    if (!ReadCatalog(error) || !TranslatePragma(statement, catalog, pragmas, translation.statements, error))
        return false;
    if (pragmas.metaChanged && ReadOnly()) {
        RollBackMeta(pragmas);
        error = kReadOnly;
        return false;
    }
    ApplyCacheSize();
    return true;
}

void Store::Impl::EnableTriggers(bool on)
{
    triggers.Enable(on);
    if (triggersOff != on)
        return;
    int ignored = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, &ignored);
    triggersOff = !on;
}

// The lines a COPY inserts: its file's, read from the working folder, or standard input's.
bool Store::Impl::ReadCopyInput(std::string& error)
{
    std::string input;
    const std::string& name = translation.copyFile;
    if (SameName(name, "stdin")) {
        if (!copyInput) {
            error = "unable to open file: " + name;
            return false;
        }
        input.assign(std::istreambuf_iterator<char>(*copyInput), std::istreambuf_iterator<char>());
    } else {
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            error = "unable to open file: " + name;
            return false;
        }
        input.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) {
            error = "unable to read file: " + name;
            return false;
        }
    }
    copyLines = SplitCopyInput(input, translation.copyDelimiter, translation.copyColumns);
    return true;
}

} // namespace v2
