// The statements of a SQL text run on a store: each 2.8 statement read, checked and
// translated into what the working copy runs, or carried out by the store itself
// (PRAGMA, ATTACH, DETACH, the input of COPY).
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sqlite3.h>

#include "db/v2/image/file_writer.h"
#include "db/v2/sql/grammar.h"
#include "db/v2/rescue/integrity_check.h"
#include "db/v2/pages/same_file.h"
#include "db/v2/store/schema_plan.h"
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

bool IsChange(StatementType type)
{
    return type == StatementType::Insert || type == StatementType::Update || type == StatementType::Delete;
}

// The column of the row count_changes adds to a change.
const char* ChangeCountName(StatementType type)
{
    return type == StatementType::Insert ? "rows inserted" : type == StatementType::Update ? "rows updated" : "rows deleted";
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

// Reads the working copy's schema into the catalog when it changed: main, temp, then
// each attached database (a version-3 file's objects with their own texts).
bool Store::Impl::ReadCatalog(std::string& error)
{
    const std::string now = std::to_string(generation) + "/" + std::to_string(watch.SchemaChanges());
    if (now == catalogStamp)
        return true;
    catalog.Clear();
    std::vector<std::string> databases;
    if (!EachRow(db, "PRAGMA database_list", error, [&](sqlite3_stmt* row) {
            databases.push_back(ColumnText(row, 1));
            return true;
        }))
        return false;
    for (const std::string& database : databases) {
        const StoredFile* file = FileOf(database);
        std::vector<WorkingObject> objects;
        if (!ReadWorkingObjects(db, file ? &file->texts : nullptr, objects, error, database))
            return false;
        const bool temp = database == "temp";
        const std::string attachedName = temp || database == "main" ? "" : database;
        // A stored table's indexes are the file's, not the working copy's.
        if (file && !temp && file->Paged())
            for (const MasterRow& row : file->report.master)
                if (row.type == "index" && row.hasSql && file->stored->Find(row.tableName))
                    objects.push_back({row.type, row.name, row.tableName, row.sql, 0});
        for (const WorkingObject& object : objects)
            catalog.Add({object.type, object.name, object.tableName, object.sql, temp, attachedName});
    }
    catalogStamp = now;
    return true;
}

// sqlite_master of a file served by its pages as it will hold it once saved: the rows
// it was read with (its indexes as made and dropped since), without the objects the
// working copy no longer has as they were (a table dropped or made again since, with
// its indexes and triggers; a view or trigger with another text), and the tables and
// views the working copy made, each new one after the last row, a table's automatic
// indexes after it; their trees have no pages before the save (0).
bool Store::Impl::PagedMaster(std::vector<MasterRow>& rows, std::string& error)
{
    std::vector<WorkingObject> working;
    if (!ReadWorkingObjects(db, &main.texts, working, error, "main"))
        return false;
    const std::set<std::string>& remade = watch.RebuiltTables("main");
    auto has = [&](const MasterRow& row) {
        if (row.type == "table" && remade.count(FoldName(row.name)))
            return false;
        return std::any_of(working.begin(), working.end(), [&](const WorkingObject& object) {
            return object.type == row.type && SameName(object.name, row.name)
                && (row.type == "table" || object.sql == row.sql);
        });
    };
    rows.clear();
    int32_t next = 1;
    std::set<std::string> keptTables;
    for (const MasterRow& row : main.report.master)
        if (row.type == "table" && has(row))
            keptTables.insert(FoldName(row.name));
    // A stored table's indexes are the file's; those of a table the working copy holds,
    // automatic ones aside, are the working copy's.
    auto indexKept = [&](const MasterRow& row) {
        const bool stored = main.stored->Find(row.tableName) != nullptr;
        return keptTables.count(FoldName(row.tableName)) && (stored || !row.hasSql || has(row));
    };
    for (const MasterRow& row : main.report.master) {
        next = std::max(next, row.rowid + 1);
        const bool kept = row.type == "index" ? indexKept(row) : has(row);
        if (kept)
            rows.push_back(row);
    }
    for (const WorkingObject& object : working) {
        const bool known = std::any_of(rows.begin(), rows.end(), [&](const MasterRow& row) {
            return row.type == object.type && SameName(row.name, object.name);
        });
        if (object.type == "table" && !known) {
            // below, with its automatic indexes
        } else if (known || object.type == "table") {
            continue;
        } else {
            rows.push_back({next++, object.type, object.name, object.type == "view" ? object.name : object.tableName,
                            true, object.sql, 0});
            continue;
        }
        rows.push_back({next++, object.type, object.name, object.name, true, object.sql, 0});
        TableDef definition;
        std::string ignored;
        if (object.type == "table" && ParseTableDef(object.sql, definition, ignored))
            for (size_t n = 0; n < definition.autoIndexes.size(); ++n)
                rows.push_back({next++, "index", "(" + object.name + " autoindex " + std::to_string(n + 1) + ")",
                                object.name, false, "", 0});
    }
    return true;
}

// sqlite_master of a database as its file will hold it once saved.
bool Store::Impl::MasterRows(const std::string& database, std::vector<MasterRow>& rows, std::string& error)
{
    rows.clear();
    const StoredFile* file = FileOf(database);
    const bool temp = SameName(database, "temp");
    // Served by pages, the file's schema is the one it was read with, and its views.
    if (file && !temp && file->Paged())
        return PagedMaster(rows, error);
    std::vector<WorkingObject> working;
    if (!ReadWorkingObjects(db, file ? &file->texts : nullptr, working, error, temp ? "temp" : database))
        return false;
    std::vector<PlannedObject> plan;
    std::string ignored;
    if (file && !temp && PlanSchema(file->report.master, working, file->loaded, false, plan, ignored)) {
        for (const PlannedObject& object : plan)
            rows.push_back({object.rowid, object.type, object.name, object.tableName, object.hasSql, object.sql,
                            object.HasTree() ? object.root : 0});
        return true;
    }
    // What cannot be planned is still listed, as the working copy has it. The 2.8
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
    if (main.Paged())
        for (const auto& [folded, stored] : main.stored->All())
            if (table == "main." + QuoteName(stored.name))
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

bool Store::Impl::PlanAlter(const std::string& sql, std::string& error)
{
    std::vector<WorkingObject> objects;
    if (!ReadWorkingObjects(db, &main.texts, objects, error))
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
void Store::Impl::NoteAlteredTexts()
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
                main.texts[object.sql] = altered.sql;
    }
    alter = AlterPlan();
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
    EnableTriggers(true);
    while (nextWorking >= translation.statements.size()) {
        translation = Translation();
        alter = AlterPlan();
        copyPath.clear();
        nextWorking = 0;
        changesRows = false;
        if (!parser)
            return true;
        watch.StartStatement();
        if (!LockForReading(error) || !ReadChangedFiles(error))
            return false;
        const std::vector<std::string> words = parser->NextWords(3);
        if (IsForeignStatement(words)) {
            // A VACUUM inside a transaction gets the engine's own refusal below.
            const bool refusedAnyway = SameName(words[0], "VACUUM") && !sqlite3_get_autocommit(db);
            if (!refusedAnyway && !LoadWhole(error))
                return false;
            size_t start = 0, end = 0;
            parser->Skip(start, end);
            const std::string sql = text.substr(start, end - start);
            // VACUUM INTO leaves the file alone.
            if (!SameName(words[0], "VACUUM") && !LockForWrite(error))
                return false;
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
                if (!CheckCopyTarget(copyPath, error))
                    return false;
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
        if (main.Paged() && (next.type == StatementType::CreateIndex || next.type == StatementType::DropIndex)
            && !next.explain && sqlite3_get_autocommit(db)) {
            bool done = false;
            if (!ChangeStoredIndex(next, done, error))
                return false;
            if (done)
                continue;
        }
        if (NeedsWholeFile(next) && !LoadWhole(error))
            return false;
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
        if (next.type == StatementType::Begin && !next.explain && sqlite3_get_autocommit(db)
            && !LockForTransaction(error))
            return false;
        if (next.type == StatementType::Begin && !next.explain)
            transactionConflict = next.conflict;
        TranslateOptions options;
        options.inTransaction = !sqlite3_get_autocommit(db);
        options.transactionConflict = transactionConflict;
        options.holdsLargestRowid = [this](const std::string& table) { return HoldsLargestRowid(table); };
        options.fullColumnNames = pragmas.fullColumnNames;
        options.shortColumnNames = pragmas.shortColumnNames;
        if (!ReadCatalog(error) || !CheckCreate(next, error)
            || !Translate(next, text, catalog, db, translation, error, options))
            return false;
        for (const auto& pair : translation.texts)
            main.texts[pair.first] = pair.second;
        if (translation.copies && !ReadCopyInput(error))
            return false;
        changesRows = IsChange(next.type) && !next.explain;
        countedThrough = translation.statements.size();
        if (changesRows && pragmas.countChanges)
            translation.statements.push_back("SELECT v2_last_statement_change_count() AS "
                                             + QuoteName(ChangeCountName(next.type)));
    }
    // Triggers do not fire for COPY: they stay off while it runs (turning them on
    // again makes SQLite 3 prepare the statement anew, with its triggers).
    if (translation.copies)
        EnableTriggers(false);
    if (main.Paged())
        main.stored->skippedRows = 0;
    return Prepare(translation.statements[nextWorking++], statement, error);
}

// CREATE INDEX and DROP INDEX on a stored table of main, outside a transaction, are
// carried out in its pages (see stored_index.h); done stays false for the indexes they
// cannot serve (of a temporary or attached table, of a table the working copy holds,
// or the automatic ones), which then take the way of every other schema change.
bool Store::Impl::ChangeStoredIndex(const Statement& statement, bool& done, std::string& error)
{
    done = false;
    // The stored table the statement concerns, and for DROP INDEX the index's row; none
    // when the pages do not serve it.
    StoredTable* table = nullptr;
    std::vector<MasterRow>::iterator row = main.report.master.end();
    auto find = [&] {
        table = nullptr;
        if (!main.Paged() || !ReadCatalog(error))
            return false;
        if (statement.type == StatementType::DropIndex) {
            row = std::find_if(main.report.master.begin(), main.report.master.end(), [&](const MasterRow& r) {
                return r.type == "index" && r.hasSql && SameName(r.name, statement.name);
            });
            const CatalogTable* target = row == main.report.master.end() ? nullptr : catalog.FindTable("", row->tableName);
            if (target && !target->temp && (statement.database.empty() || SameName(statement.database, "main")))
                table = main.stored->Find(row->tableName);
        } else {
            const CatalogTable* target = catalog.FindTable(statement.database, statement.tableName);
            if (target && !target->temp && !target->isView && SameName(target->database, "main"))
                table = main.stored->Find(statement.tableName);
        }
        return table != nullptr;
    };
    if (!find())
        return error.empty();
    if (ReadOnly()) {
        error = kReadOnly;
        return false;
    }
    // Taking the lock may read a file another program changed again: then look anew.
    if (!LockForWrite(error))
        return false;
    if (!find())
        return error.empty();
    if (statement.type == StatementType::DropIndex) {
        if (!DropStoredIndex(*main.pager, *row, error))
            return false;
        table->indexes.erase(std::remove_if(table->indexes.begin(), table->indexes.end(),
                                            [&](const StoredIndex& index) { return SameName(index.name, row->name); }),
                             table->indexes.end());
        main.report.master.erase(row);
    } else {
        // Checked, and its text kept, as the working copy's CREATE INDEX would be.
        Translation checked;
        if (!CheckCreate(statement, error) || !Translate(statement, text, catalog, db, checked, error, TranslateOptions()))
            return false;
        StoredIndex index;
        index.name = statement.name;
        index.unique = statement.unique;
        index.conflict = statement.conflict;
        index.sql = checked.texts.empty() ? text.substr(statement.start, statement.lastTokenEnd - statement.start)
                                          : checked.texts[0].second;
        for (const std::string& name : statement.columns)
            for (size_t c = 0; c < table->definition.columns.size(); ++c)
                if (SameName(table->definition.columns[c].name, name))
                    index.columns.push_back(int(c));
        MasterRow added;
        if (!CreateStoredIndex(*main.pager, *table, index, added, progress, error))
            return false;
        table->indexes.push_back(index);
        main.report.master.push_back(added);
    }
    catalogStamp.clear();
    done = true;
    return true;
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
    return true;
}

void Store::Impl::EnableTriggers(bool on)
{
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
