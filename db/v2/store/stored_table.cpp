// The virtual table module that serves a file's tables from their b-trees, with the 2.8 rules on
// every change (see stored_table.h).
#include "db/v2/store/stored_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <sqlite3.h>

#include "db/v2/pages/format.h"
#include "db/v2/records/index_key.h"
#include "db/v2/sql/grammar_parser.h"
#include "db/v2/records/number_text.h"
#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/records/record_reader.h"
#include "db/v2/records/record_writer.h"
#include "db/v2/store/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/store/statement_watch.h"
#include "db/v2/translate/translator.h"

namespace v2 {

namespace {

constexpr char kModuleName[] = "v2_stored";

// How a scan finds its rows, kept in idxNum: the kind, which bounds its arguments
// give, and the index it walks.
enum Plan : int {
    kScan = 0,
    kRowidEqual = 1,
    kRowidRange = 2,
    kIndexEqual = 3,
    kIndexRange = 4,
    kKindMask = 0x0f,
    kLower = 0x10,
    kUpper = 0x20,
    kIndexShift = 8,
};

struct Table {
    sqlite3_vtab base;
    sqlite3* db = nullptr;
    StoredTables* tables = nullptr;
    std::string name;
    // Found once per change of the file's tables, not for every value read.
    const StoredTable* stored = nullptr;
    uint64_t storedVersion = 0;
};

struct Cursor {
    sqlite3_vtab_cursor base;
    std::unique_ptr<BtreeCursor> rows;
    std::unique_ptr<BtreeCursor> index;  // index plans
    int plan = kScan;
    int64_t upperRowid = INT64_MAX;      // rowid ranges
    std::string prefix;                  // index equality: the key part every entry must start with
    std::string upperKey;                // index ranges: entries whose key part passes it end the scan
    bool eof = true;
    int32_t rowid = 0;
    std::string key;  // the entry's, kept for its buffer
    std::string record;
    RecordView view;
    bool parsed = false;
};

Table* TableOf(sqlite3_vtab* base)
{
    return reinterpret_cast<Table*>(base);
}

int Fail(sqlite3_vtab* base, const std::string& message, int code = SQLITE_ERROR)
{
    sqlite3_free(base->zErrMsg);
    base->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return code;
}

std::string RowKey(int32_t rowid)
{
    std::string key;
    AppendRowKey(key, rowid);
    return key;
}

int32_t RowidOfKey(const std::string& key)
{
    return DecodeRowKey(reinterpret_cast<const uint8_t*>(key.data() + key.size() - kRowKeySize));
}

const char* CollationOf(const TableDef& table, int column)
{
    return column == table.integerPrimaryKey || table.columns[size_t(column)].isText ? "BINARY" : kNumericCollation;
}

std::string DeclarationOf(const TableDef& table)
{
    std::string sql = "CREATE TABLE x(";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        sql += (i ? ", " : "") + QuoteName(column.name);
        if (int(i) == table.integerPrimaryKey)
            sql += " INTEGER";
        else
            sql += column.isText ? " TEXT" : std::string(" TEXT COLLATE ") + kNumericCollation;
        // Columns an INSERT leaves out take their 2.8 default text.
        if (column.hasDefault && int(i) != table.integerPrimaryKey)
            sql += " DEFAULT " + (column.defaultIsNull ? std::string("NULL") : QuoteText(column.defaultValue));
    }
    return sql + ")";
}

// A value given to the table as the text the file stores; none for NULL.
bool StoredText(sqlite3_value* value, std::optional<std::string>& text, std::string& error)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        text.reset();
        return true;
    case SQLITE_INTEGER:
        text = IntegerText(sqlite3_value_int64(value));
        return true;
    case SQLITE_FLOAT:
        text = RealText(sqlite3_value_double(value));
        return true;
    default: {
        const char* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        text = std::string(bytes ? bytes : "", size_t(sqlite3_value_bytes(value)));
        return CheckValue(*text, error);
    }
    }
}

// A rowid a value stands for, where it is a whole number in the format's range.
bool RowidOf(sqlite3_value* value, int64_t& rowid)
{
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
        rowid = sqlite3_value_int64(value);
        return true;
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        if (number != std::floor(number) || std::fabs(number) > 9.0e18)
            return false;
        rowid = int64_t(number);
        return true;
    }
    default:
        return false;
    }
}

// The key part of a value in an index over the column, as the 2.8 engine encodes it.
void AppendValueKey(std::string& key, sqlite3_value* value, const TableDef& table, int column)
{
    if (column == table.integerPrimaryKey) {
        AppendIndexKeyNumber(key, sqlite3_value_double(value));
        return;
    }
    const unsigned char* text = sqlite3_value_text(value);
    std::string field(text ? reinterpret_cast<const char*>(text) : "", size_t(sqlite3_value_bytes(value)));
    field += '\0';
    AppendIndexKeyField(key, field, table.columns[size_t(column)].isText);
}

// The fields of a row: each one's stored bytes, its terminating zero included;
// empty for NULL.
using RowFields = std::vector<std::string>;

// The entry of a row in an index: the key part of each indexed column, then the rowid.
std::string EntryKey(const TableDef& table, const StoredIndex& index, const RowFields& fields, int32_t rowid,
                     bool* hasNull = nullptr, bool withRowid = true)
{
    std::string key;
    for (int column : index.columns) {
        if (column == table.integerPrimaryKey) {
            AppendIndexKeyNumber(key, double(rowid));
            continue;
        }
        const std::string& field = fields[size_t(column)];
        if (hasNull && field.empty())
            *hasNull = true;
        AppendIndexKeyField(key, field, table.columns[size_t(column)].isText);
    }
    if (withRowid)
        AppendRowKey(key, rowid);
    return key;
}

// The stored record of a row; found tells whether there is one.
bool ReadRecord(Pager& pager, const StoredTable& table, int32_t rowid, bool& found, std::string& data,
                std::string& error)
{
    BtreeCursor cursor(pager, table.root);
    bool exact = false;
    if (!cursor.Seek(RowKey(rowid), exact, error))
        return false;
    found = exact && !cursor.Eof();
    return !found || cursor.Data(data, error);
}

bool ReadFields(Pager& pager, const StoredTable& table, int32_t rowid, bool& found, RowFields& fields,
                std::string& error)
{
    std::string data;
    if (!ReadRecord(pager, table, rowid, found, data, error))
        return false;
    if (!found)
        return true;
    RecordView view;
    if (!view.Parse(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                       table.definition.columns.size(), error))
        return false;
    fields.assign(table.definition.columns.size(), std::string());
    for (size_t c = 0; c < fields.size() && c < view.FieldCount(); ++c)
        if (!view.Field(c).IsNull())
            fields[c].assign(reinterpret_cast<const char*>(view.Raw(c)), view.Field(c).size);
    return true;
}

// Removes a row and its index entries.
bool DeleteRow(Pager& pager, const StoredTable& table, int32_t rowid, std::string& error)
{
    RowFields fields;
    bool found = false;
    if (!ReadFields(pager, table, rowid, found, fields, error))
        return false;
    if (!found)
        return true;
    for (const StoredIndex& index : table.indexes) {
        bool removed = false;
        if (!BtreeDelete(pager, index.root, EntryKey(table.definition, index, fields, rowid), removed, error))
            return false;
    }
    bool removed = false;
    return BtreeDelete(pager, table.root, RowKey(rowid), removed, error);
}

std::string NotUnique(const TableDef& table, const StoredIndex& index)
{
    std::vector<std::string> names;
    for (int column : index.columns)
        names.push_back(table.columns[size_t(column)].name);
    return NotUniqueMessage(names);
}

// ---- the module's methods ----

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** result, char** message)
{
    const StoredTablesOf& tablesOf = *static_cast<const StoredTablesOf*>(aux);
    StoredTables* tables = argc > 2 ? tablesOf(argv[1]) : nullptr;
    const StoredTable* stored = tables ? tables->Find(argv[2]) : nullptr;
    if (!stored) {
        *message = sqlite3_mprintf("no stored table %s", argc > 2 ? argv[2] : "");
        return SQLITE_ERROR;
    }
    int rc = sqlite3_declare_vtab(db, DeclarationOf(stored->definition).c_str());
    if (rc == SQLITE_OK)
        rc = sqlite3_vtab_config(db, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
    if (rc != SQLITE_OK)
        return rc;
    Table* table = new Table();
    table->db = db;
    table->tables = tables;
    table->name = argv[2];
    *result = &table->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* base)
{
    delete TableOf(base);
    return SQLITE_OK;
}

const StoredTable* Stored(sqlite3_vtab* base)
{
    Table* table = TableOf(base);
    if (!table->stored || table->storedVersion != table->tables->Version()) {
        table->stored = table->tables->Find(table->name);
        table->storedVersion = table->tables->Version();
    }
    if (!table->stored)
        Fail(base, "no stored table " + table->name);
    return table->stored;
}

int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    const StoredTable* stored = Stored(base);
    if (!stored)
        return SQLITE_ERROR;
    const TableDef& table = stored->definition;
    double bestCost = 1e7;
    int bestPlan = kScan;
    std::vector<int> bestArguments;  // the constraints whose values the plan takes, in order
    auto consider = [&](double cost, int plan, std::vector<int> arguments) {
        if (cost < bestCost) {
            bestCost = cost;
            bestPlan = plan;
            bestArguments = std::move(arguments);
        }
    };
    // The usable constraint of each kind on a column (-1: the rowid).
    auto find = [&](int column, std::initializer_list<int> ops) {
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& constraint = info->aConstraint[i];
            const bool onColumn = constraint.iColumn == column
                || (column == -1 && constraint.iColumn == table.integerPrimaryKey && column != constraint.iColumn);
            if (!constraint.usable || !onColumn || std::find(ops.begin(), ops.end(), constraint.op) == ops.end())
                continue;
            // The index holds the column's own order, so the comparison must be its own.
            if (constraint.iColumn >= 0
                && sqlite3_stricmp(sqlite3_vtab_collation(info, i), CollationOf(table, constraint.iColumn)) != 0)
                continue;
            return i;
        }
        return -1;
    };
    const std::initializer_list<int> lower = {SQLITE_INDEX_CONSTRAINT_GT, SQLITE_INDEX_CONSTRAINT_GE};
    const std::initializer_list<int> upper = {SQLITE_INDEX_CONSTRAINT_LT, SQLITE_INDEX_CONSTRAINT_LE};
    const int rowidEqual = find(-1, {SQLITE_INDEX_CONSTRAINT_EQ});
    if (rowidEqual >= 0)
        consider(1, kRowidEqual, {rowidEqual});
    const int rowidLower = find(-1, lower), rowidUpper = find(-1, upper);
    if (rowidLower >= 0 || rowidUpper >= 0) {
        std::vector<int> arguments;
        int plan = kRowidRange;
        if (rowidLower >= 0) {
            arguments.push_back(rowidLower);
            plan |= kLower;
        }
        if (rowidUpper >= 0) {
            arguments.push_back(rowidUpper);
            plan |= kUpper;
        }
        consider(rowidLower >= 0 && rowidUpper >= 0 ? 1e3 : 1e5, plan, arguments);
    }
    for (size_t i = 0; i < stored->indexes.size(); ++i) {
        const StoredIndex& index = stored->indexes[i];
        const int column = index.columns.front();
        const int shifted = int(i) << kIndexShift;
        const int equal = find(column, {SQLITE_INDEX_CONSTRAINT_EQ});
        if (equal >= 0)
            consider(index.unique && index.columns.size() == 1 ? 2 : 20, kIndexEqual | shifted, {equal});
        const int low = find(column, lower), high = find(column, upper);
        if (low < 0 && high < 0)
            continue;
        std::vector<int> arguments;
        int plan = kIndexRange | shifted;
        if (low >= 0) {
            arguments.push_back(low);
            plan |= kLower;
        }
        if (high >= 0) {
            arguments.push_back(high);
            plan |= kUpper;
        }
        consider(low >= 0 && high >= 0 ? 2e3 : 2e5, plan, arguments);
    }
    info->idxNum = bestPlan;
    info->estimatedCost = bestCost;
    info->estimatedRows = sqlite3_int64(bestCost);
    if ((bestPlan & kKindMask) == kRowidEqual)
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    // SQLite 3 checks every constraint again: a plan only has to find all the rows.
    for (size_t a = 0; a < bestArguments.size(); ++a)
        info->aConstraintUsage[bestArguments[a]].argvIndex = int(a) + 1;
    // Rows come in rowid order on the table's own plans.
    const int kind = bestPlan & kKindMask;
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc
        && (kind == kScan || kind == kRowidRange || kind == kRowidEqual))
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** result)
{
    *result = &(new Cursor())->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* base)
{
    delete reinterpret_cast<Cursor*>(base);
    return SQLITE_OK;
}

Cursor* CursorOf(sqlite3_vtab_cursor* base)
{
    return reinterpret_cast<Cursor*>(base);
}

// Puts the cursor on its table cursor's entry, or ends it.
int TakeRow(sqlite3_vtab_cursor* base, std::string& error)
{
    Cursor& cursor = *CursorOf(base);
    cursor.parsed = false;
    cursor.eof = cursor.rows->Eof();
    if (cursor.eof)
        return SQLITE_OK;
    if (!cursor.rows->Key(cursor.key, error))
        return SQLITE_ERROR;
    cursor.rowid = RowidOfKey(cursor.key);
    if ((cursor.plan & kKindMask) == kRowidRange && cursor.rowid > cursor.upperRowid)
        cursor.eof = true;
    return SQLITE_OK;
}

// Moves the index cursor to an entry whose row exists, within the plan's bounds, and
// the table cursor to that row; or ends the cursor.
int TakeIndexEntry(sqlite3_vtab_cursor* base, std::string& error)
{
    Cursor& cursor = *CursorOf(base);
    cursor.parsed = false;
    for (;;) {
        cursor.eof = cursor.index->Eof();
        if (cursor.eof)
            return SQLITE_OK;
        std::string& key = cursor.key;
        if (!cursor.index->Key(key, error))
            return SQLITE_ERROR;
        if (key.size() < kRowKeySize || key.compare(0, cursor.prefix.size(), cursor.prefix) != 0
            || (!cursor.upperKey.empty() && key.compare(0, cursor.upperKey.size(), cursor.upperKey) > 0)) {
            cursor.eof = true;
            return SQLITE_OK;
        }
        cursor.rowid = RowidOfKey(key);
        bool exact = false;
        if (!cursor.rows->Seek(RowKey(cursor.rowid), exact, error))
            return SQLITE_ERROR;
        if (exact && !cursor.rows->Eof())
            return SQLITE_OK;
        // An entry without its row is the file's damage: the row is not there to show.
        if (!cursor.index->Next(error))
            return SQLITE_ERROR;
    }
}

int Filter(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv)
{
    Cursor& cursor = *CursorOf(base);
    const StoredTable* stored = Stored(base->pVtab);
    if (!stored)
        return SQLITE_ERROR;
    Pager& pager = TableOf(base->pVtab)->tables->Pages();
    cursor.plan = plan;
    cursor.rows.reset(new BtreeCursor(pager, stored->root));
    cursor.index.reset();
    cursor.upperRowid = INT64_MAX;
    cursor.prefix.clear();
    cursor.upperKey.clear();
    cursor.eof = true;
    std::string error;
    int next = 0;
    auto argument = [&]() { return next < argc ? argv[next++] : nullptr; };
    bool ok = true;
    switch (plan & kKindMask) {
    case kRowidEqual: {
        int64_t rowid = 0;
        if (!RowidOf(argument(), rowid) || rowid < INT32_MIN || rowid > INT32_MAX)
            return SQLITE_OK;
        bool exact = false;
        ok = cursor.rows->Seek(RowKey(int32_t(rowid)), exact, error);
        if (ok && !exact)
            return SQLITE_OK;
        break;
    }
    case kRowidRange: {
        int64_t from = INT32_MIN;
        if (plan & kLower) {
            sqlite3_value* value = argument();
            int64_t rowid = 0;
            if (RowidOf(value, rowid) || sqlite3_value_numeric_type(value) == SQLITE_FLOAT)
                from = sqlite3_value_numeric_type(value) == SQLITE_FLOAT ? int64_t(std::ceil(sqlite3_value_double(value)))
                                                                          : rowid;
        }
        if (plan & kUpper) {
            sqlite3_value* value = argument();
            if (sqlite3_value_numeric_type(value) == SQLITE_INTEGER)
                cursor.upperRowid = sqlite3_value_int64(value);
            else if (sqlite3_value_numeric_type(value) == SQLITE_FLOAT)
                cursor.upperRowid = int64_t(std::floor(std::max(-9.0e18, std::min(9.0e18, sqlite3_value_double(value)))));
        }
        from = std::max<int64_t>(from, INT32_MIN);
        if (from > INT32_MAX)
            return SQLITE_OK;
        bool exact = false;
        ok = cursor.rows->Seek(RowKey(int32_t(from)), exact, error);
        break;
    }
    case kIndexEqual:
    case kIndexRange: {
        const size_t position = size_t(plan >> kIndexShift);
        if (position >= stored->indexes.size())
            return Fail(base->pVtab, "index plan out of date");
        const StoredIndex& index = stored->indexes[position];
        const int column = index.columns.front();
        cursor.index.reset(new BtreeCursor(pager, index.root));
        std::string from;
        if ((plan & kKindMask) == kIndexEqual) {
            sqlite3_value* value = argument();
            if (sqlite3_value_type(value) == SQLITE_NULL)
                return SQLITE_OK;
            AppendValueKey(cursor.prefix, value, stored->definition, column);
            from = cursor.prefix;
        } else {
            if (plan & kLower) {
                sqlite3_value* value = argument();
                if (sqlite3_value_type(value) == SQLITE_NULL)
                    return SQLITE_OK;
                AppendValueKey(from, value, stored->definition, column);
            }
            if (plan & kUpper) {
                sqlite3_value* value = argument();
                if (sqlite3_value_type(value) == SQLITE_NULL)
                    return SQLITE_OK;
                AppendValueKey(cursor.upperKey, value, stored->definition, column);
            }
        }
        bool exact = false;
        ok = from.empty() ? cursor.index->First(error) : cursor.index->Seek(from, exact, error);
        if (ok)
            return TakeIndexEntry(base, error) == SQLITE_OK ? SQLITE_OK : Fail(base->pVtab, error);
        break;
    }
    default:
        ok = cursor.rows->First(error);
        break;
    }
    if (!ok || TakeRow(base, error) != SQLITE_OK)
        return Fail(base->pVtab, error);
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base)
{
    Cursor& cursor = *CursorOf(base);
    std::string error;
    if ((cursor.plan & kKindMask) == kRowidEqual) {
        cursor.eof = true;
        return SQLITE_OK;
    }
    if (cursor.index) {
        if (!cursor.index->Next(error) || TakeIndexEntry(base, error) != SQLITE_OK)
            return Fail(base->pVtab, error);
        return SQLITE_OK;
    }
    if (!cursor.rows->Next(error) || TakeRow(base, error) != SQLITE_OK)
        return Fail(base->pVtab, error);
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base)
{
    return CursorOf(base)->eof;
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    Cursor& cursor = *CursorOf(base);
    const StoredTable* stored = Stored(base->pVtab);
    if (!stored)
        return SQLITE_ERROR;
    const TableDef& table = stored->definition;
    if (column == table.integerPrimaryKey) {
        sqlite3_result_int64(context, cursor.rowid);
        return SQLITE_OK;
    }
    std::string error;
    if (!cursor.parsed) {
        if (!cursor.rows->Data(cursor.record, error)
            || !cursor.view.Parse(reinterpret_cast<const uint8_t*>(cursor.record.data()), uint32_t(cursor.record.size()),
                                  table.columns.size(), error))
            return Fail(base->pVtab, error);
        cursor.parsed = true;
    }
    if (size_t(column) >= cursor.view.FieldCount() || cursor.view.Field(size_t(column)).IsNull())
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, cursor.view.Text(size_t(column)), int(cursor.view.TextSize(size_t(column))),
                            SQLITE_TRANSIENT);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = CursorOf(base)->rowid;
    return SQLITE_OK;
}

// What a failed constraint does: the statement's clause when it names one, else the
// constraint's own, else ABORT.
Conflict Resolution(sqlite3* db, const StoredTables& tables, Conflict own)
{
    switch (sqlite3_vtab_on_conflict(db)) {
    case SQLITE_ROLLBACK: return Conflict::Rollback;
    case SQLITE_FAIL: return Conflict::Fail;
    case SQLITE_IGNORE: return Conflict::Ignore;
    case SQLITE_REPLACE: return Conflict::Replace;
    default: break;
    }
    return tables.explicitConflict || own == Conflict::None ? Conflict::Abort : own;
}

// A new row's rowid as the 2.8 engine takes it: one past the largest, or, once the
// largest the format has is taken, a random one not in use.
bool NewRowid(Pager& pager, const StoredTable& table, int32_t& rowid, std::string& error)
{
    BtreeCursor cursor(pager, table.root);
    if (!cursor.Last(error))
        return false;
    if (cursor.Eof()) {
        rowid = 1;
        return true;
    }
    std::string key;
    if (!cursor.Key(key, error))
        return false;
    const int32_t largest = RowidOfKey(key);
    if (largest < INT32_MAX) {
        rowid = largest + 1;
        return true;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int32_t candidate = 0;
        sqlite3_randomness(int(sizeof candidate), &candidate);
        candidate &= 0x7fffffff;
        bool exact = false;
        BtreeCursor probe(pager, table.root);
        if (!probe.Seek(RowKey(candidate), exact, error))
            return false;
        if (!exact && candidate > 0) {
            rowid = candidate;
            return true;
        }
    }
    error = "unable to find a free rowid";
    return false;
}

// The rows of other rowids an index already has the key of.
bool Holders(Pager& pager, const std::string& prefix, const StoredIndex& index, int32_t self, int32_t other,
             std::vector<int32_t>& rowids, std::string& error)
{
    BtreeCursor cursor(pager, index.root);
    bool exact = false;
    if (!cursor.Seek(prefix, exact, error))
        return false;
    std::string key;
    while (!cursor.Eof()) {
        if (!cursor.Key(key, error))
            return false;
        if (key.size() != prefix.size() + kRowKeySize || key.compare(0, prefix.size(), prefix) != 0)
            break;
        const int32_t rowid = RowidOfKey(key);
        if (rowid != self && rowid != other)
            rowids.push_back(rowid);
        if (!cursor.Next(error))
            return false;
    }
    return true;
}

int Update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* outRowid)
{
    Table& owner = *TableOf(base);
    StoredTables& tables = *owner.tables;
    Pager& pager = tables.Pages();
    const StoredTable* stored = Stored(base);
    if (!stored)
        return SQLITE_ERROR;
    const TableDef& table = stored->definition;
    std::string error;
    if (argc == 1) {
        int64_t rowid = 0;
        if (!RowidOf(argv[0], rowid) || !DeleteRow(pager, *stored, int32_t(rowid), error))
            return Fail(base, error.empty() ? "no such row" : error);
        return SQLITE_OK;
    }

    const bool isUpdate = sqlite3_value_type(argv[0]) != SQLITE_NULL;
    int64_t oldRowid = 0;
    if (isUpdate && !RowidOf(argv[0], oldRowid))
        return Fail(base, "no such row");
    std::vector<std::optional<std::string>> values(table.columns.size());
    for (size_t c = 0; c < values.size(); ++c)
        if (!StoredText(argv[2 + c], values[c], error))
            return Fail(base, error);

    // The rowid: the INTEGER PRIMARY KEY's value, the rowid given, the old one, or a new one.
    const int alias = table.integerPrimaryKey;
    int64_t rowid = 0;
    bool chosen = false;
    if (alias >= 0 && values[size_t(alias)]) {
        if (!RowidOf(argv[2 + alias], rowid) || sqlite3_value_numeric_type(argv[2 + alias]) != SQLITE_INTEGER)
            return Fail(base, "datatype mismatch", SQLITE_MISMATCH);
    } else if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        if (!RowidOf(argv[1], rowid))
            return Fail(base, "datatype mismatch", SQLITE_MISMATCH);
    } else if (isUpdate) {
        rowid = oldRowid;
    } else {
        int32_t fresh = 0;
        if (!NewRowid(pager, *stored, fresh, error))
            return Fail(base, error);
        rowid = fresh;
        chosen = true;
    }
    if (!CheckRowid(rowid, error))
        return Fail(base, error, SQLITE_MISMATCH);

    // Every check first, then the changes: a failed check changes nothing.
    bool skip = false;
    std::vector<int32_t> replaced;
    auto resolve = [&](Conflict own, const std::string& message) {
        switch (Resolution(owner.db, tables, own)) {
        case Conflict::Ignore:
            skip = true;
            return true;
        case Conflict::Replace:
            return true;
        case Conflict::Rollback:
            tables.rollbackWanted = true;
            break;
        case Conflict::Fail:
            tables.keepStatement = !sqlite3_get_autocommit(owner.db);
            break;
        default:
            break;
        }
        Fail(base, message, SQLITE_CONSTRAINT);
        return false;
    };
    for (size_t c = 0; c < values.size(); ++c) {
        const ColumnDef& column = table.columns[c];
        if (int(c) == alias || values[c] || !column.notNull)
            continue;
        const std::string message = stored->name + "." + column.name + " may not be NULL";
        // REPLACE puts the default in; without one it fails as ABORT does.
        if (Resolution(owner.db, tables, column.notNullConflict) == Conflict::Replace) {
            if (!column.hasDefault || column.defaultIsNull)
                return Fail(base, message, SQLITE_CONSTRAINT);
            values[c] = column.defaultValue;
            continue;
        }
        if (!resolve(column.notNullConflict, message))
            return SQLITE_CONSTRAINT;
    }
    if (!skip && !chosen && (!isUpdate || rowid != oldRowid)) {
        RowFields ignored;
        bool taken = false;
        if (!ReadFields(pager, *stored, int32_t(rowid), taken, ignored, error))
            return Fail(base, error);
        if (taken) {
            if (!resolve(table.integerPrimaryKeyConflict, "PRIMARY KEY must be unique"))
                return SQLITE_CONSTRAINT;
            replaced.push_back(int32_t(rowid));
        }
    }
    RowFields fields(values.size());
    for (size_t c = 0; c < values.size(); ++c)
        if (values[c] && int(c) != alias)
            fields[c] = *values[c] + '\0';
    for (const StoredIndex& index : stored->indexes) {
        if (skip || !index.unique)
            continue;
        bool hasNull = false;
        const std::string prefix = EntryKey(table, index, fields, int32_t(rowid), &hasNull, false);
        if (hasNull)
            continue;  // NULLs never make two keys the same
        std::vector<int32_t> holders;
        if (!Holders(pager, prefix, index, int32_t(rowid), isUpdate ? int32_t(oldRowid) : int32_t(rowid), holders,
                     error))
            return Fail(base, error);
        if (holders.empty())
            continue;
        if (!resolve(index.conflict, NotUnique(table, index)))
            return SQLITE_CONSTRAINT;
        replaced.insert(replaced.end(), holders.begin(), holders.end());
    }
    if (skip) {
        ++tables.skippedRows;
        *outRowid = sqlite3_last_insert_rowid(owner.db);
        return SQLITE_OK;
    }

    std::vector<RecordField> record(values.size());
    for (size_t c = 0; c < values.size(); ++c)
        record[c] = values[c] && int(c) != alias ? RecordField::Text(*values[c]) : RecordField::Null();
    std::string data;
    if (!AppendRecord(data, record.data(), record.size(), error))
        return Fail(base, error);
    // A row set to what it holds stays as it is: what changes nothing writes nothing.
    if (isUpdate && rowid == oldRowid && replaced.empty()) {
        bool found = false;
        std::string old;
        if (!ReadRecord(pager, *stored, int32_t(rowid), found, old, error))
            return Fail(base, error);
        if (found && old == data) {
            *outRowid = rowid;
            return SQLITE_OK;
        }
    }
    if (isUpdate && !DeleteRow(pager, *stored, int32_t(oldRowid), error))
        return Fail(base, error);
    for (int32_t other : replaced)
        if (!DeleteRow(pager, *stored, other, error))
            return Fail(base, error);
    if (!BtreeInsert(pager, stored->root, RowKey(int32_t(rowid)), data, error))
        return Fail(base, error);
    for (const StoredIndex& index : stored->indexes)
        if (!BtreeInsert(pager, index.root, EntryKey(table, index, fields, int32_t(rowid)), "", error))
            return Fail(base, error);
    *outRowid = rowid;
    return SQLITE_OK;
}

StoredTables& TablesOf(sqlite3_vtab* base)
{
    return *TableOf(base)->tables;
}

int Begin(sqlite3_vtab* base)
{
    TablesOf(base).Begin();
    return SQLITE_OK;
}

int Sync(sqlite3_vtab*)
{
    return SQLITE_OK;
}

int Commit(sqlite3_vtab* base)
{
    TablesOf(base).Commit();
    return SQLITE_OK;
}

int Rollback(sqlite3_vtab* base)
{
    TablesOf(base).Rollback();
    return SQLITE_OK;
}

int SavepointAt(sqlite3_vtab* base, int level)
{
    TablesOf(base).Savepoint(level);
    return SQLITE_OK;
}

int ReleaseAt(sqlite3_vtab* base, int level)
{
    TablesOf(base).Release(level);
    return SQLITE_OK;
}

int RollbackToAt(sqlite3_vtab* base, int level)
{
    TablesOf(base).RollbackTo(level);
    return SQLITE_OK;
}

// The store renames and drops the stored table itself, once the statement is saved.
int Rename(sqlite3_vtab* base, const char*)
{
    return Fail(base, "a large table of a version 2 database cannot be renamed");
}

sqlite3_module MakeModule()
{
    sqlite3_module module;
    std::memset(&module, 0, sizeof module);
    module.iVersion = 2;
    module.xCreate = Connect;
    module.xConnect = Connect;
    module.xBestIndex = BestIndex;
    module.xDisconnect = Disconnect;
    module.xDestroy = Disconnect;
    module.xOpen = Open;
    module.xClose = Close;
    module.xFilter = Filter;
    module.xNext = Next;
    module.xEof = Eof;
    module.xColumn = Column;
    module.xRowid = Rowid;
    module.xUpdate = Update;
    module.xBegin = Begin;
    module.xSync = Sync;
    module.xCommit = Commit;
    module.xRollback = Rollback;
    module.xRename = Rename;
    module.xSavepoint = SavepointAt;
    module.xRelease = ReleaseAt;
    module.xRollbackTo = RollbackToAt;
    return module;
}

const sqlite3_module kModule = MakeModule();

} // namespace

StoredTable* StoredTables::Find(const std::string& name)
{
    const auto found = m_tables.find(FoldName(name));
    return found == m_tables.end() ? nullptr : &found->second;
}

void StoredTables::Add(StoredTable table)
{
    const std::string key = FoldName(table.name);
    m_tables[key] = std::move(table);
    ++m_version;
}

bool DescribeIndex(const MasterRow& row, const std::string& tableName, const TableDef& table, StoredIndex& index)
{
    index = StoredIndex();
    index.name = row.name;
    index.root = row.rootPage;
    index.sql = row.hasSql ? row.sql : "";
    if (!row.hasSql) {
        for (size_t n = 0; n < table.autoIndexes.size(); ++n) {
            if ("(" + tableName + " autoindex " + std::to_string(n + 1) + ")" != row.name)
                continue;
            index.columns = table.autoIndexes[n];
            index.unique = true;
            index.conflict = n < table.keys.size() ? table.keys[n].conflict : Conflict::None;
        }
        return !index.columns.empty();
    }
    Parser parser(row.sql, nullptr);
    Statement statement;
    if (parser.Next(statement) != Parser::Step::Statement || statement.type != StatementType::CreateIndex)
        return false;
    index.unique = statement.unique;
    index.conflict = statement.conflict;
    for (const std::string& name : statement.columns)
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (SameName(table.columns[c].name, name))
                index.columns.push_back(int(c));
    return !index.columns.empty();
}

bool IndexEntryOf(const StoredTable& table, const StoredIndex& index, int32_t rowid, const std::string& record,
                  std::string& key, std::string& error)
{
    const TableDef& definition = table.definition;
    RecordView view;
    if (!view.Parse(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()),
                    definition.columns.size(), error))
        return false;
    RowFields fields(definition.columns.size());
    for (size_t c = 0; c < fields.size() && c < view.FieldCount(); ++c)
        if (!view.Field(c).IsNull())
            fields[c].assign(reinterpret_cast<const char*>(view.Raw(c)), view.Field(c).size);
    key = EntryKey(definition, index, fields, rowid);
    return true;
}

void StoredTables::AddLoaded(StoredTable table)
{
    const std::string key = FoldName(table.name);
    m_loaded[key] = std::move(table);
}

StoredTable* StoredTables::FindLoaded(const std::string& name)
{
    const auto found = m_loaded.find(FoldName(name));
    return found == m_loaded.end() ? nullptr : &found->second;
}

bool WriteLoadedTable(Pager& pager, const StoredTable& table, sqlite3* db, std::string& error)
{
    const TableDef& definition = table.definition;
    if (!BtreeClear(pager, table.root, error))
        return false;
    for (const StoredIndex& index : table.indexes)
        if (!BtreeClear(pager, index.root, error))
            return false;
    std::string sql = "SELECT " + RowidName(definition);
    for (const ColumnDef& column : definition.columns)
        sql += ", " + QuoteName(column.name);
    sql += " FROM main." + QuoteName(table.name);
    const int alias = definition.integerPrimaryKey;
    RowFields fields(definition.columns.size());
    std::vector<RecordField> record(definition.columns.size());
    std::string data;
    return EachRow(db, sql, error, [&](sqlite3_stmt* row) {
        const sqlite3_int64 rowid = sqlite3_column_int64(row, 0);
        for (size_t c = 0; c < fields.size(); ++c) {
            const bool isNull = int(c) == alias || sqlite3_column_type(row, int(c) + 1) == SQLITE_NULL;
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(row, int(c) + 1));
            fields[c] = isNull ? std::string() : std::string(text, size_t(sqlite3_column_bytes(row, int(c) + 1))) + '\0';
            record[c] = isNull ? RecordField::Null() : RecordField::Text(std::string_view(fields[c]).substr(0, fields[c].size() - 1));
        }
        data.clear();
        if (!CheckRowid(rowid, error) || !AppendRecord(data, record.data(), record.size(), error)
            || !BtreeInsert(pager, table.root, RowKey(int32_t(rowid)), data, error))
            return false;
        for (const StoredIndex& index : table.indexes)
            if (!BtreeInsert(pager, index.root, EntryKey(definition, index, fields, int32_t(rowid)), "", error))
                return false;
        return true;
    });
}

void StoredTables::Remove(const std::string& name)
{
    m_tables.erase(FoldName(name));
    ++m_version;
}

void StoredTables::Begin()
{
    if (!m_pager.InTransaction())
        m_pager.Begin();
    if (m_transaction < 0)
        m_transaction = m_pager.Savepoint();
}

void StoredTables::Commit()
{
    if (m_transaction >= 0)
        m_pager.Release(m_transaction);
    m_transaction = -1;
    m_savepoints.clear();
}

void StoredTables::Rollback()
{
    if (m_transaction >= 0) {
        m_pager.RollbackTo(m_transaction);
        m_pager.Release(m_transaction);
    }
    m_transaction = -1;
    m_savepoints.clear();
    keepStatement = false;
}

void StoredTables::Savepoint(int level)
{
    if (m_transaction < 0)
        Begin();
    if (!m_savepoints.count(level))
        m_savepoints[level] = m_pager.Savepoint();
}

void StoredTables::Release(int level)
{
    const auto from = m_savepoints.lower_bound(level);
    if (from == m_savepoints.end())
        return;
    int earliest = from->second;
    for (auto at = from; at != m_savepoints.end(); ++at)
        earliest = std::min(earliest, at->second);
    m_pager.Release(earliest);
    m_savepoints.erase(from, m_savepoints.end());
}

void StoredTables::RollbackTo(int level)
{
    const auto found = m_savepoints.find(level);
    if (found == m_savepoints.end())
        return;
    // A FAIL keeps what the statement did before it.
    if (keepStatement) {
        keepStatement = false;
        return;
    }
    m_pager.RollbackTo(found->second);
    m_savepoints.erase(std::next(found), m_savepoints.end());
}

bool RegisterStoredTableModule(sqlite3* db, const StoredTablesOf* tablesOf, std::string& error)
{
    if (sqlite3_create_module_v2(db, kModuleName, &kModule, const_cast<StoredTablesOf*>(tablesOf), nullptr)
        != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

std::string StoredTableSql(const std::string& name)
{
    return "CREATE VIRTUAL TABLE " + QuoteName(name) + " USING " + kModuleName;
}

} // namespace v2
