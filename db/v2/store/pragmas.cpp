// PRAGMA answered as the 2.8 engine answers (see pragmas.h).
#include "db/v2/store/pragmas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "db/v2/sql/grammar_parser.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/translate/translator.h"

namespace v2 {

namespace {

// Stands in for the size wherever meta[2] is 0, both when a file is opened and when
// default_cache_size is queried.
constexpr int kDefaultCacheSize = 2000;

// The C library's atoi, as the engine read pragma values.
int Number(const std::string& value)
{
    // Leading digits count and the rest is dropped, so "12abc" gives 12, and text that starts with
    // no number gives 0.
    return std::atoi(value.c_str());
}

// yes, on and true (any case) are on, a number is on when it is not 0, anything else off.
bool Flag(const std::string& value)
{
    if (SameName(value, "yes") || SameName(value, "on") || SameName(value, "true"))
        return true;
    // The words off, no and false need no test of their own: they hold no digits, so they come out
    // as 0. A negative number such as -1 is on.
    return Number(value) != 0;
}

int SynchronousLevel(const std::string& value)
{
    // These words must be caught here, as they would otherwise reach the last line and give 1.
    if (SameName(value, "off") || SameName(value, "no") || SameName(value, "false"))
        return 0;
    if (SameName(value, "full"))
        return 2;
    // The first character decides whether the value is a number at all. Without this test a word
    // such as "normal" would go through atoi and come out as 0, the level of off, instead of 1.
    // The number is passed on as it is, with no limit to 0..2.
    if (!value.empty() && (value[0] == '-' || value[0] == '+' || (value[0] >= '0' && value[0] <= '9')))
        return Number(value);
    return 1;
}

int TempStore(const std::string& value)
{
    if (SameName(value, "file"))
        return 1;
    if (SameName(value, "memory"))
        return 2;
    const int number = Number(value);
    // Only 1 and 2 are kept; 0, 3, -1 and unknown words all end as 0.
    return number == 1 || number == 2 ? number : 0;
}

// A query of literal rows with the named columns; nothing when there is no row.
std::string Rows(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows,
                 const std::vector<std::vector<bool>>& nulls = {})
{
    // Stays empty when rows is empty, and callers rely on that to mean an answer without rows.
    std::string sql;
    for (size_t r = 0; r < rows.size(); ++r) {
        // UNION ALL rather than UNION, so that equal rows are all kept.
        sql += r ? " UNION ALL SELECT " : "SELECT ";
        for (size_t c = 0; c < names.size(); ++c) {
            // nulls may be shorter than rows or left out altogether; a cell it does not cover is
            // taken as not NULL.
            const bool null = r < nulls.size() && c < nulls[r].size() && nulls[r][c];
            // Numbers are written as quoted text too, so a cid of 0 goes out as text. Only the
            // first SELECT carries the names, because a compound query takes its column names from
            // there.
            sql += (c ? ", " : "") + (null ? std::string("NULL") : QuoteText(rows[r][c]));
            if (r == 0)
                sql += " AS " + QuoteName(names[c]);
        }
    }
    return sql;
}

} // namespace

std::string LiteralRows(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows)
{
    return Rows(names, rows);
}

namespace {

std::string Single(const std::string& name, int value)
{
    return Rows({name}, {{std::to_string(value)}});
}

// The code for the notnull column of table_info: 0 for a column that may be NULL, 1 to 5 for a
// stated conflict action, and 99 for NOT NULL without one.
int NotNullCode(const ColumnDef& column)
{
    if (!column.notNull)
        return 0;
    switch (column.notNullConflict) {
    case Conflict::Rollback: return 1;
    case Conflict::Abort: return 2;
    case Conflict::Fail: return 3;
    case Conflict::Ignore: return 4;
    case Conflict::Replace: return 5;
    case Conflict::None: break;
    }
    return 99;
}

bool IsSchemaTable(const std::string& name)
{
    return SameName(name, "sqlite_master") || SameName(name, "sqlite_temp_master");
}

std::string TableInfo(const std::string& name, Catalog& catalog)
{
    const std::vector<std::string> columns = {"cid", "name", "type", "notnull", "dflt_value", "pk"};
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> nulls;
    // The schema tables are answered from a fixed list, before the catalog is asked.
    if (IsSchemaTable(name)) {
        for (const char* column : {"type", "name", "tbl_name", "rootpage", "sql"}) {
            // rows.size() is read before the row is added, so it numbers the rows from 0.
            rows.push_back({std::to_string(rows.size()), column, SameName(column, "rootpage") ? "integer" : "text", "0",
                            "", "0"});
            nulls.push_back({false, false, false, false, true, false});
        }
        return Rows(columns, rows, nulls);
    }
    CatalogTable* table = catalog.FindTable("", name);
    std::string ignored;
    // A view needs its columns resolved before they can be listed. An unknown name or a view that
    // does not resolve gives no rows, and the reason is dropped rather than reported.
    if (!table || (table->isView && !ResolveView(*table, catalog, ignored)))
        return "";
    for (size_t i = 0; i < table->columns.size(); ++i) {
        if (table->isView) {
            // For a view only the position and the name of a column come from the catalog; the
            // type is fixed, and no default or key is shown.
            rows.push_back({std::to_string(i), table->columns[i].name, "numeric", "0", "", "0"});
            nulls.push_back({false, false, false, false, true, false});
            continue;
        }
        const TableDef& definition = table->definition;
        // definition.columns is indexed in step with table->columns, so for a real table both must
        // have the same order and length.
        const ColumnDef& column = definition.columns[i];
        // A column counts as primary either as the integer primary key or as a member of any key
        // marked primary, so each column of a key over two columns gets 1.
        bool primary = int(i) == definition.integerPrimaryKey;
        for (const KeyConstraint& key : definition.keys)
            for (int member : key.columns)
                primary = primary || (key.primary && member == int(i));
        // DEFAULT NULL is shown like no default, as NULL. The separate flag is needed because a
        // default of the empty string must still come out as an empty text.
        const bool noDefault = !column.hasDefault || column.defaultIsNull;
        rows.push_back({std::to_string(i), column.name, column.declaredType.empty() ? "numeric" : column.declaredType,
                        std::to_string(NotNullCode(column)), noDefault ? "" : column.defaultValue, primary ? "1" : "0"});
        nulls.push_back({false, false, false, false, noDefault, false});
    }
    return Rows(columns, rows, nulls);
}

// An index of a table, as index_list and index_info describe it.
struct IndexInfo {
    std::string name;
    bool unique = false;
    std::vector<int> columns;
};

// Lists the automatic indexes first and then the created ones in catalog order; IndexList depends
// on this order when it reverses it.
std::vector<IndexInfo> IndexesOf(const CatalogTable& table, Catalog& catalog)
{
    std::vector<IndexInfo> indexes;
    // Names and column lists are paired by position: automatic[i] belongs to
    // definition.autoIndexes[i].
    const std::vector<std::string> automatic = Catalog::AutomaticIndexNames(table);
    for (size_t i = 0; i < automatic.size(); ++i)
        indexes.push_back({automatic[i], true, table.definition.autoIndexes[i]});
    for (const CatalogObject& object : catalog.Objects()) {
        // Comparing temp as well keeps apart two tables of the same name, one in main and one in
        // temp.
        if (object.type != "index" || !SameName(object.tableName, table.name) || object.temp != table.temp)
            continue;
        // The columns and uniqueness of a created index are taken from its CREATE text, which is
        // parsed again on each call. An index whose text gives no statement is left out.
        Parser parser(object.sql, nullptr);
        Statement statement;
        if (parser.Next(statement) != Parser::Step::Statement)
            continue;
        IndexInfo index{object.name, statement.unique, {}};
        // Keeps the order of the index, not of the table: for a table (a, b, c) and an index on
        // (c, a) this gives 2, 0. A name that matches no column adds nothing.
        for (const std::string& name : statement.columns)
            for (size_t c = 0; c < table.columns.size(); ++c)
                if (SameName(table.columns[c].name, name))
                    index.columns.push_back(int(c));
        indexes.push_back(index);
    }
    return indexes;
}

std::string IndexList(const std::string& name, Catalog& catalog)
{
    const CatalogTable* table = catalog.FindTable("", name);
    if (!table || table->isView)
        return "";
    const std::vector<IndexInfo> indexes = IndexesOf(*table, catalog);
    // With one automatic index and then i1 and i2 created, i2 gets seq 0, i1 gets 1 and the
    // automatic one 2.
    std::vector<std::vector<std::string>> rows;
    // Newest first.
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index)
        rows.push_back({std::to_string(rows.size()), index->name, index->unique ? "1" : "0"});
    return Rows({"seq", "name", "unique"}, rows);
}

// Searches table by table instead of looking the name up among the catalog's index objects, since
// IndexesOf also supplies the automatic indexes. The first match ends the search.
std::string IndexInfoRows(const std::string& name, Catalog& catalog)
{
    for (const CatalogObject& object : catalog.Objects()) {
        if (object.type != "table")
            continue;
        // The database is named here, unlike in the other lookups, so that a main and a temp table
        // of the same name are each found in their own place.
        const CatalogTable* table = catalog.FindTable(object.temp ? "temp" : "main", object.name);
        if (!table)
            continue;
        for (const IndexInfo& index : IndexesOf(*table, catalog)) {
            if (!SameName(index.name, name))
                continue;
            std::vector<std::vector<std::string>> rows;
            for (int column : index.columns)
                rows.push_back({std::to_string(rows.size()), std::to_string(column), table->columns[size_t(column)].name});
            return Rows({"seqno", "cid", "name"}, rows);
        }
    }
    return "";
}

std::string ForeignKeyList(const std::string& name, Catalog& catalog)
{
    const CatalogTable* table = catalog.FindTable("", name);
    if (!table || table->isView)
        return "";
    // Keys are numbered from 0 in the reverse order of the text.
    const std::vector<ForeignKey>& keys = table->definition.foreignKeys;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> nulls;
    // For two keys, id 0 is keys[1] and id 1 is keys[0]; seq still counts the columns of a key in
    // their written order.
    for (size_t k = 0; k < keys.size(); ++k) {
        const ForeignKey& key = keys[keys.size() - 1 - k];
        for (size_t c = 0; c < key.columns.size(); ++c) {
            // A key may name fewer parent columns than it has columns of its own, or none; "to" is
            // then NULL, and parentColumns is not read past its end.
            const bool noColumn = c >= key.parentColumns.size();
            rows.push_back({std::to_string(k), std::to_string(c), key.parentTable, key.columns[c],
                            noColumn ? "" : key.parentColumns[c]});
            nulls.push_back({false, false, false, false, noColumn});
        }
    }
    return Rows({"id", "seq", "table", "from", "to"}, rows, nulls);
}

// SQLite 3's settings that its own files store, which a version-2 file has no place
// for: setting one is refused rather than lost. Each with the value, as a word or a
// number, that is the version-2 format's own (accepted, as it changes nothing).
struct ForeignSetting {
    const char* name;
    const char* word;
    int number;  // -1: none
};
// An entry with neither word nor number refuses every value. The others let through just
// journal_mode = delete, page_size = 1024, and auto_vacuum = none or 0.
const ForeignSetting kForeignSettings[] = {
    {"user_version", nullptr, -1},   {"application_id", nullptr, -1}, {"schema_version", nullptr, -1},
    {"journal_mode", "delete", -1},  {"page_size", nullptr, 1024},    {"auto_vacuum", "none", 0},
    {"encoding", nullptr, -1},       {"incremental_vacuum", nullptr, -1}, {"writable_schema", nullptr, -1},
    {"legacy_file_format", nullptr, -1},
};

// True for an optional sign followed by digits alone. It guards Number, which would read "1024abc"
// as 1024 and "full" as 0, so that auto_vacuum = full would pass for auto_vacuum = 0.
bool IsNumber(const std::string& value)
{
    size_t i = !value.empty() && (value[0] == '-' || value[0] == '+');
    // Covers both the empty value and a sign with nothing after it.
    if (i == value.size())
        return false;
    for (; i < value.size(); ++i)
        if (value[i] < '0' || value[i] > '9')
            return false;
    return true;
}

} // namespace

bool StoresSetting(const Statement& statement)
{
    return statement.hasValue && !SameName(statement.value, statement.name)
        && (SameName(statement.name, "default_cache_size") || SameName(statement.name, "default_synchronous")
            || SameName(statement.name, "default_temp_store"));
}

void TakeMeta(PragmaState& state, const int32_t* meta, bool opening)
{
    for (int i = 0; i < kMetaCount; ++i)
        state.meta[i] = state.stored[i] = meta[i];
    state.metaChanged = false;
    // The settings in use are derived only on opening. Taking the values in again later leaves a
    // cache_size or synchronous set in the meantime as it is.
    if (opening) {
        // Worked out in 64 bits: a damaged header may hold the smallest 32-bit number.
        const int64_t cache = std::llabs(int64_t(meta[2]));
        // The sign is dropped, as it belongs to synchronous. For the smallest 32-bit number the
        // size is 2147483648, which is cut to 2147483647 to fit an int.
        state.cacheSize = meta[2] ? int(std::min<int64_t>(cache, INT32_MAX)) : kDefaultCacheSize;
        // meta[3] holds the level plus one, so 3 means level 2 and 0 means that none is stored. In
        // that case the sign of meta[2] decides: negative is level 0, otherwise 1.
        state.synchronous = meta[3] ? int(std::max<int64_t>(int64_t(meta[3]) - 1, INT32_MIN)) : (meta[2] < 0 ? 0 : 1);
    }
}

// Undoes changes to the stored values only. After default_cache_size = 500 is rolled back, meta[2]
// has its earlier value but cacheSize is still 500.
void RollBackMeta(PragmaState& state)
{
    for (int i = 0; i < kMetaCount; ++i)
        state.meta[i] = state.stored[i];
    state.metaChanged = false;
}

// A query adds at most one SELECT to statements, which the caller has to run; a setting changes
// state and adds nothing. False comes back, with error filled, only for a refused setting.
bool TranslatePragma(const Statement& statement, Catalog& catalog, PragmaState& state,
                     std::vector<std::string>& statements, std::string& error)
{
    const std::string& name = statement.name;
    const std::string& value = statement.value;
    // PRAGMA x = x is taken for a query, as the engine takes it.
    const bool query = !statement.hasValue || SameName(value, name);
    // Returns true in every case so that a branch can return it directly. An empty text means no
    // rows, and no statement is added for it.
    auto answer = [&statements](const std::string& sql) {
        if (!sql.empty())
            statements.push_back(sql);
        return true;
    };

    struct FlagPragma {
        const char* name;
        bool PragmaState::*flag;
    };
    static const FlagPragma kFlags[] = {
        {"count_changes", &PragmaState::countChanges},
        {"empty_result_callbacks", &PragmaState::emptyResultCallbacks},
        {"full_column_names", &PragmaState::fullColumnNames},
        {"short_column_names", &PragmaState::shortColumnNames},
        {"show_datatypes", &PragmaState::showDatatypes},
        {"vdbe_trace", &PragmaState::vdbeTrace},
    };
    for (const FlagPragma& flag : kFlags) {
        if (!SameName(name, flag.name))
            continue;
        if (query)
            return answer(Single(flag.name, state.*flag.flag ? 1 : 0));
        state.*flag.flag = Flag(value);
        return true;
    }

    if (SameName(name, "cache_size")) {
        if (query)
            return answer(Single("cache_size", state.cacheSize));
        // Changes the size in use and leaves meta alone, so nothing is marked for storing.
        state.cacheSize = std::abs(Number(value));
        return true;
    }
    if (SameName(name, "default_cache_size")) {
        // Answers from the stored value, not from the size in use, and under the column name
        // cache_size.
        if (query)
            return answer(Single("cache_size", state.meta[2] ? std::abs(state.meta[2]) : kDefaultCacheSize));
        // The sign of the stored value is the synchronous flag.
        const int size = std::abs(Number(value));
        // With -2000 stored, a new size of 500 is kept as -500, so that changing the size does not
        // switch synchronous on.
        state.meta[2] = state.meta[2] < 0 ? -size : size;
        state.cacheSize = size;
        state.metaChanged = true;
        return true;
    }
    if (SameName(name, "synchronous")) {
        if (query)
            return answer(Single("synchronous", state.synchronous));
        state.synchronous = SynchronousLevel(value);
        return true;
    }
    if (SameName(name, "default_synchronous")) {
        if (query)
            return answer(Single("synchronous", state.meta[3] ? state.meta[3] - 1 : (state.meta[2] < 0 ? 0 : 1)));
        const int level = SynchronousLevel(value);
        const int size = std::abs(state.meta[2]);
        state.meta[3] = level + 1;
        // Both places that hold the level are set together. From a stored size of 2000, off gives
        // meta[3] = 1 and meta[2] = -2000, while full gives 3 and 2000.
        state.meta[2] = level == 0 ? -size : size;
        state.synchronous = level;
        state.metaChanged = true;
        return true;
    }
    if (SameName(name, "temp_store")) {
        if (query)
            return answer(Single("temp_store", state.tempStore));
        const int store = TempStore(value);
        // Setting the value already in force is accepted even inside a transaction.
        if (store != state.tempStore && state.inTransaction) {
            error = "temporary storage cannot be changed from within a transaction";
            return false;
        }
        state.tempStore = store;
        return true;
    }
    if (SameName(name, "default_temp_store")) {
        if (query)
            return answer(Single("temp_store", state.meta[5]));
        // Only the stored value changes; tempStore, the one in use, stays as it was.
        state.meta[5] = TempStore(value);
        state.metaChanged = true;
        return true;
    }
    // These four test hasValue and not query, so a table that is itself called table_info can
    // still be described. Without a value they do nothing.
    if (SameName(name, "table_info"))
        return statement.hasValue ? answer(TableInfo(value, catalog)) : true;
    if (SameName(name, "index_list"))
        return statement.hasValue ? answer(IndexList(value, catalog)) : true;
    if (SameName(name, "index_info"))
        return statement.hasValue ? answer(IndexInfoRows(value, catalog)) : true;
    if (SameName(name, "foreign_key_list"))
        return statement.hasValue ? answer(ForeignKeyList(value, catalog)) : true;
    if (SameName(name, "database_list")) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& database : state.databases)
            rows.push_back({std::to_string(rows.size()), database.first, database.second});
        return answer(Rows({"seq", "name", "file"}, rows));
    }
    for (const ForeignSetting& setting : kForeignSettings) {
        // A query of one of these settings is passed over, so it ends below with success and no
        // rows.
        if (!SameName(name, setting.name) || !statement.hasValue || query)
            continue;
        // The test for a number of 0 or more keeps the -1 of entries without one from matching a
        // value of -1.
        if ((setting.word && SameName(value, setting.word))
            || (setting.number >= 0 && IsNumber(value) && Number(value) == setting.number))
            return true;
        error = "PRAGMA " + std::string(setting.name) + " = " + value + " cannot be stored in a version 2 database";
        return false;
    }
    // parser_trace and every pragma the engine does not know do nothing.
    return true;
}

} // namespace v2
