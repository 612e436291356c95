// The schema of the files: each change made in the file's pages inside the working
// copy's transaction (through its schema table), what the store knows of it read anew
// from the pages whenever their schema cookie moved, and the triggers of the stored tables.
#include <algorithm>
#include <sqlite3.h>

#include "db/v2/image/paged_reader.h"
#include "db/v2/sql/table_text.h"
#include "db/v2/sql/grammar.h"
#include "db/v2/sql/grammar_parser.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/store/alter_table.h"
#include "db/v2/store/store_impl.h"
#include "db/v2/store/stored_rows.h"
#include "db/v2/store/stored_schema.h"

namespace v2 {

const char kTempTriggers[] = "v2 temp triggers";

namespace {

// The rows a new object adds to sqlite_master: a table's automatic indexes after it.
void AddCreated(const SchemaChange& change, std::vector<MasterRow>& rows)
{
    int32_t next = 1;
    for (const MasterRow& row : rows)
        next = std::max(next, row.rowid + 1);
    const bool named = change.type == "table" || change.type == "view";
    rows.push_back({next++, change.type, change.name, named ? change.name : change.tableName, true, change.sql, 0});
    TableDef definition;
    std::string ignored;
    if (change.type == "table" && ParseTableDef(change.sql, definition, ignored))
        for (size_t n = 0; n < definition.autoIndexes.size(); ++n)
            rows.push_back({next++, "index", "(" + change.name + " autoindex " + std::to_string(n + 1) + ")",
                            change.name, false, "", 0});
}

// A dropped table or view takes its indexes and triggers with it.
void RemoveDropped(const SchemaChange& change, std::vector<MasterRow>& rows)
{
    const bool holder = change.type == "table" || change.type == "view";
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const MasterRow& row) {
                   if (row.type == change.type && SameName(row.name, change.name))
                       return true;
                   return holder && row.type != "table" && row.type != "view" && SameName(row.tableName, change.name);
               }),
               rows.end());
}

} // namespace

StoredFile* Store::Impl::FileOfTables(const StoredTables& tables)
{
    for (StoredFile* file : Files())
        if (file->stored.get() == &tables)
            return file;
    return nullptr;
}

bool Store::Impl::ChangeSchema(StoredTables& tables, const SchemaChange& change, std::string& error)
{
    StoredFile* file = FileOfTables(tables);
    if (!file) {
        error = "no such database";
        return false;
    }
    if (file->ReadOnly()) {
        error = kReadOnly;
        return false;
    }
    Pager& pager = *file->pager;
    std::vector<MasterRow>& master = file->report.master;
    bool done = false;
    if (change.type == "index" && change.create) {
        const StoredTable* table = tables.Find(change.tableName);
        StoredIndex index;
        MasterRow added;
        done = table && DescribeIndex({0, "index", change.name, table->name, true, change.sql, 0}, table->name,
                                      table->definition, index);
        if (!done)
            error = "no such table: " + change.tableName;
        done = done && CreateStoredIndex(pager, *table, index, added, progress, error);
    } else if (change.type == "index") {
        const auto row = std::find_if(master.begin(), master.end(), [&](const MasterRow& r) {
            return r.type == "index" && SameName(r.name, change.name);
        });
        done = row != master.end() && DropStoredIndex(pager, *row, error);
        if (row == master.end())
            error = "no such index: " + change.name;
    } else {
        std::vector<MasterRow> rows = master;
        if (change.create)
            AddCreated(change, rows);
        else
            RemoveDropped(change, rows);
        done = ReplaceMasterRows(pager, master, rows, error);
    }
    return done && RefreshStoredSchema(*file, error);
}

// A file whose table lacks the automatic index of a UNIQUE or PRIMARY KEY constraint
// (no 2.8 engine makes one) gets it before its first change, so that the constraint
// holds from then on, as the engine's index would keep it.
bool Store::Impl::AddMissingIndexes(StoredFile& file, std::string& error)
{
    std::vector<std::pair<const StoredTable*, StoredIndex>> missing;
    for (const auto& [folded, table] : file.stored->All())
        for (size_t n = 0; n < table.definition.autoIndexes.size(); ++n) {
            StoredIndex index;
            index.name = "(" + table.name + " autoindex " + std::to_string(n + 1) + ")";
            if (std::any_of(table.indexes.begin(), table.indexes.end(),
                            [&](const StoredIndex& other) { return other.name == index.name; }))
                continue;
            index.columns = table.definition.autoIndexes[n];
            index.unique = true;
            index.conflict = n < table.definition.keys.size() ? table.definition.keys[n].conflict : Conflict::None;
            missing.emplace_back(&table, index);
        }
    for (auto& [table, index] : missing) {
        MasterRow added;
        if (!CreateStoredIndex(*file.pager, *table, index, added, nullptr, error))
            return false;
    }
    return missing.empty() || RefreshStoredSchema(file, error);
}

// What the store knows of a file's schema, read from its pages: sqlite_master, the
// stored tables with their indexes, the triggers, the cookie.
bool Store::Impl::RefreshStoredSchema(StoredFile& file, std::string& error)
{
    PagedReader reader(*file.pager);
    std::vector<MasterRow> rows;
    int32_t meta[kMetaCount] = {};
    if (!reader.ReadMaster(rows, error) || !ReadMeta(*file.pager, meta, error))
        return false;
    StoredTables& stored = *file.stored;
    stored.Clear();
    for (const MasterRow& row : rows) {
        StoredTable table;
        std::string ignored;
        if (row.type != "table" || !row.hasSql || !ParseTableDef(row.sql, table.definition, ignored))
            continue;
        table.name = row.name;
        table.root = row.rootPage;
        for (const MasterRow& index : rows) {
            StoredIndex described;
            if (index.type == "index" && SameName(index.tableName, row.name)
                && DescribeIndex(index, row.name, table.definition, described))
                table.indexes.push_back(described);
        }
        stored.Add(std::move(table));
    }
    file.report.master = std::move(rows);
    file.cookie = meta[0];
    ++schemaMoves;
    catalogStamp.clear();
    NoteTriggers();
    return true;
}

// After a statement: a schema cookie that moved (a change, or a rollback undoing one)
// has the schema read anew, as do changed temporary triggers.
bool Store::Impl::FollowSchema(std::string& error)
{
    for (StoredFile* file : Files()) {
        if (!file->Paged() || file->file.Held() == DatabaseFile::Lock::None)
            continue;
        int32_t meta[kMetaCount] = {};
        if (!ReadMeta(*file->pager, meta, error))
            return false;
        if (meta[0] != file->cookie && !RefreshStoredSchema(*file, error))
            return false;
    }
    if (triggersStale)
        NoteTriggers();
    return true;
}

void Store::Impl::NoteTriggers()
{
    triggersStale = false;
    catalogStamp.clear();  // the catalog lists the temporary triggers too
    for (StoredFile* file : Files()) {
        if (!file->Paged())
            continue;
        triggers.Clear(file->database);
        for (const MasterRow& row : file->report.master)
            if (row.type == "trigger" && row.hasSql && file->stored->Find(row.tableName))
                triggers.Add(file->database, row.tableName, row.name, row.sql);
    }
    std::string ignored;
    tempTriggers = 0;
    if (db)
        EachRow(db, "SELECT name, tbl_name, sql FROM temp." + QuoteName(kTempTriggers) + " ORDER BY rowid", ignored,
                [&](sqlite3_stmt* row) {
                    triggers.Add("main", ColumnText(row, 1), ColumnText(row, 0), ColumnText(row, 2));
                    ++tempTriggers;
                    return true;
                });
}

bool Store::Impl::CompileTrigger(const std::string& database, const std::string& sql, TriggerProgram& program,
                                 std::string& error)
{
    if (!ReadCatalog(error))
        return false;
    Parser parser(sql, nullptr);
    Statement statement;
    if (parser.Next(statement) != Parser::Step::Statement) {
        error = parser.EngineMessage();
        return false;
    }
    return TranslateTriggerProgram(statement, sql, database, catalog, db, program, error);
}

// Schema statements on a file served by its pages: the change goes into its pages
// through its schema table; SQLite 3 is told only of what it holds itself (the virtual
// table of a new table, views, the triggers of views).
bool Store::Impl::RouteSchema(const Statement& statement, std::string& error)
{
    routed = false;
    if (statement.explain)
        return true;
    const size_t before = translation.statements.size();
    const std::string first = before ? translation.statements.front() : "";
    std::vector<std::string>& statements = translation.statements;
    const std::string kept = translation.texts.empty() ? "" : translation.texts.front().second;
    // The file of a table (or view) the catalog knows; none: temporary or not version 2.
    auto fileOf = [&](const CatalogTable* table) -> StoredFile* {
        if (!table || table->temp)
            return nullptr;
        StoredFile* file = FileOf(table->database.empty() ? "main" : table->database);
        return file && file->Paged() ? file : nullptr;
    };
    auto change = [&](bool create, const char* type, const std::string& name, const std::string& table) {
        return SchemaChange{create, type, name, table, create ? kept : ""};
    };
    switch (statement.type) {
    case StatementType::CreateTable: {
        if (statement.temp)
            break;
        const std::string database = statement.database.empty() ? "main" : statement.database;
        StoredFile* file = FileOf(database);
        if (!file || !file->Paged() || statements.empty())
            break;
        statements.front() = SchemaChangeSql(database, change(true, "table", statement.name, statement.name));
        statements.insert(statements.begin() + 1, "CREATE VIRTUAL TABLE " + QuoteName(database) + "."
                                                      + QuoteName(statement.name) + " USING v2_stored");
        translation.texts.clear();
        break;
    }
    case StatementType::DropTable:
    case StatementType::DropView: {
        // SQLite 3 drops its virtual table while the stored table is still there to find.
        const CatalogTable* table = catalog.FindTable(statement.database, statement.name);
        if (table && ReservedInSqlite3(table->name) && !statements.empty()
            && (table->temp || FileOf(table->database.empty() ? "main" : table->database))) {
            std::vector<std::string> drop;
            if (!DropReservedSql(db, table->temp ? "temp" : table->database, table->name, drop, error))
                return false;
            statements.erase(statements.begin());
            statements.insert(statements.begin(), drop.begin(), drop.end());
        }
        if (StoredFile* file = fileOf(table))
            statements.push_back(SchemaChangeSql(file->database, change(false, table->isView ? "view" : "table",
                                                                        table->name, table->name)));
        break;
    }
    case StatementType::CreateView: {
        if (statement.temp)
            break;
        StoredFile* file = FileOf(statement.database.empty() ? "main" : statement.database);
        if (file && file->Paged())
            statements.insert(statements.begin(),
                              SchemaChangeSql(file->database, change(true, "view", statement.name, statement.name)));
        break;
    }
    case StatementType::CreateIndex: {
        const CatalogTable* table = catalog.FindTable(statement.database, statement.tableName);
        if (StoredFile* file = fileOf(table)) {
            statements = {SchemaChangeSql(file->database, change(true, "index", statement.name, table->name))};
            translation.texts.clear();
        }
        break;
    }
    case StatementType::DropIndex:
    case StatementType::DropTrigger: {
        const bool index = statement.type == StatementType::DropIndex;
        const CatalogObject* object = catalog.Find(index ? "index" : "trigger", statement.name);
        if (!object)
            break;
        const CatalogTable* table = catalog.FindTable(object->temp ? "" : object->database, object->tableName);
        if (!index && object->temp) {
            // A temporary trigger of a stored table is the store's own.
            if (fileOf(table)) {
                statements = {"DELETE FROM temp." + QuoteName(kTempTriggers) + " WHERE name = "
                              + QuoteText(object->name)};
                triggersStale = true;
            }
            break;
        }
        StoredFile* file = object->temp ? nullptr : FileOf(object->database.empty() ? "main" : object->database);
        if (!file || !file->Paged())
            break;
        const std::string drop = SchemaChangeSql(file->database, change(false, index ? "index" : "trigger",
                                                                         object->name, object->tableName));
        // SQLite 3 holds the triggers of views, not what belongs to stored tables.
        if (table && table->isView)
            statements.insert(statements.begin(), drop);
        else
            statements = {drop};
        break;
    }
    case StatementType::CreateTrigger: {
        const CatalogTable* table = catalog.FindTable(statement.database, statement.tableName);
        if (!table)
            break;
        if (!table->isView && fileOf(table)) {
            if (statement.temp) {
                statements = {"INSERT INTO temp." + QuoteName(kTempTriggers) + " VALUES(" + QuoteText(statement.name)
                              + ", " + QuoteText(table->name) + ", " + QuoteText(kept) + ")"};
                triggersStale = true;
            } else {
                statements = {SchemaChangeSql(fileOf(table)->database,
                                              change(true, "trigger", statement.name, TriggerTableName(kept)))};
            }
            translation.texts.clear();
        } else if (!statement.temp && fileOf(table)) {
            statements.insert(statements.begin(),
                              SchemaChangeSql(fileOf(table)->database,
                                              change(true, "trigger", statement.name, TriggerTableName(kept))));
        }
        break;
    }
    default:
        return true;
    }
    // The rows of a schema table are no change of the 2.8 engine's: not counted, and
    // the last inserted rowid stays.
    routed = translation.statements.size() != before || (before && translation.statements.front() != first);
    if (routed) {
        translation.countsChanges = false;
        lastRowidBefore = sqlite3_last_insert_rowid(db);
    }
    return true;
}

// The table an ALTER TABLE statement names, and its database (empty: none named).
bool AlterTarget(const std::string& sql, std::string& database, std::string& table)
{
    std::vector<Token> words;
    for (const Token& token : Tokenize(sql))
        if (token.type != TokenType::Space && token.type != TokenType::Comment)
            words.push_back(token);
    if (words.size() < 3)
        return false;
    table = TokenValue(sql, words[2]);
    if (words.size() > 4 && words[3].type == TokenType::Dot) {
        database = table;
        table = TokenValue(sql, words[4]);
    }
    return true;
}

// ALTER TABLE, which the 2.8 engine lacks, carried out in the pages outside a
// transaction: the texts SQLite 3 makes of the stored ones (see alter_table.h), the
// rows rewritten where a column is dropped or added with a default, all written at
// once; the working copy then reads the schema anew.
bool Store::Impl::AlterTable(const std::string& sql, std::string& error)
{
    if (!sqlite3_get_autocommit(db)) {
        error = "ALTER TABLE cannot be run inside a transaction: COMMIT or ROLLBACK first";
        return false;
    }
    std::string database, name;
    if (!AlterTarget(sql, database, name)) {
        error = "near \"" + sql + "\": syntax error";
        return false;
    }
    StoredFile* file = SameName(database, "temp") ? nullptr : FileOf(database.empty() ? "main" : database);
    // What ran before is written first.
    if (!file || !file->Paged() || !Save(error) || !LockForReading(error) || !LockForWrite(error))
        return error.empty() ? (error = "no such table: " + name, false) : false;
    const StoredTable* table = file->stored->Find(name);
    if (!table) {
        error = "no such table: " + name;
        return false;
    }
    const std::vector<MasterRow>& master = file->report.master;
    std::vector<WorkingObject> objects;
    for (const MasterRow& row : master)
        if (row.hasSql)
            objects.push_back({row.type, row.name, row.tableName, row.sql, 0});
    AlterPlan plan;
    if (!v2::PlanAlter(sql, objects, plan, error))
        return false;
    // The table's new text, under its new name when it was renamed.
    const WorkingObject* altered = nullptr;
    for (const WorkingObject& object : plan.altered)
        if (object.type == "table"
            && (SameName(object.name, table->name) || !file->stored->Find(object.name)))
            altered = &object;
    TableDef after = table->definition;
    if (altered && !ParseTableDef(altered->sql, after, error))
        return false;
    const std::string newName = altered ? altered->name : table->name;
    std::vector<MasterRow> rows;
    for (MasterRow row : master) {
        bool changed = false;
        if (row.type == "table" && SameName(row.name, table->name)) {
            row.name = row.tableName = newName;
            row.sql = altered ? altered->sql : row.sql;
            changed = true;
        } else {
            if (row.type != "table" && row.type != "view" && SameName(row.tableName, table->name)
                && newName != table->name) {
                row.tableName = newName;
                // An automatic index is named by its table.
                const size_t number = row.name.rfind(' ');
                if (!row.hasSql && number != std::string::npos)
                    row.name = "(" + newName + " autoindex" + row.name.substr(number);
                changed = true;
            }
            for (const WorkingObject& object : plan.altered)
                if (object.type == row.type && object.type != "table" && SameName(object.name, row.name)) {
                    row.sql = object.sql;
                    changed = true;
                }
        }
        if (changed)
            rows.push_back(row);
    }
    const TableDef& before = table->definition;
    const size_t columns = before.columns.size();
    Pager& pager = *file->pager;
    pager.Begin();
    const int savepoint = pager.Savepoint();
    bool ok = RewriteMasterRows(pager, rows, error);
    if (ok && after.columns.size() == columns + 1) {
        // Every row gets the new column, holding its default, as the engine's rows hold
        // every column.
        const ColumnDef& added = after.columns.back();
        ok = RewriteTableRows(pager, table->root, columns, [&](std::vector<std::optional<std::string>>& fields) {
            fields.push_back(added.hasDefault && !added.defaultIsNull ? std::optional<std::string>(added.defaultValue)
                                                                      : std::nullopt);
        }, error);
    } else if (ok && after.columns.size() + 1 == columns) {
        size_t dropped = 0;
        while (dropped < after.columns.size() && SameName(after.columns[dropped].name, before.columns[dropped].name))
            ++dropped;
        ok = RewriteTableRows(pager, table->root, columns, [&](std::vector<std::optional<std::string>>& fields) {
            fields.erase(fields.begin() + long(dropped));
        }, error);
    }
    if (!ok)
        pager.RollbackTo(savepoint);
    pager.Release(savepoint);
    return ok && WritePaged(*file, error) && ReadPaged(*file, error);
}

} // namespace v2
