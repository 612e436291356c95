// Scans of a stored table: the plan a statement's constraints allow (the rowid, a
// range of it, an index of the file's), and the rows walked in their tree (see
// stored_module.h).
#include "db/v2/store/stored_module.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "db/v2/pages/format.h"
#include "db/v2/records/index_key.h"
#include "db/v2/store/stored_rows.h"
#include "db/v2/translate/translator.h"

namespace v2 {
namespace stored {

namespace {

const char* CollationOf(const TableDef& table, int column)
{
    return column == table.integerPrimaryKey || table.columns[size_t(column)].isText ? "BINARY" : kNumericCollation;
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

} // namespace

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

int Filter(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv)
{
    Cursor& cursor = *CursorOf(base);
    const StoredTable* stored = Stored(base->pVtab);
    if (!stored)
        return SQLITE_ERROR;
    Pager& pager = TableOf(base->pVtab)->tables->Pages();
    cursor.plan = plan;
    cursor.rows.reset(new BtreeCursor(pager, stored->root, "table " + stored->name));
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
        cursor.index.reset(new BtreeCursor(pager, index.root, "index " + index.name));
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
    // What an UPDATE does not set it need not be given: Update keeps the stored value.
    if (sqlite3_vtab_nochange(context))
        return SQLITE_OK;
    if (column == table.integerPrimaryKey) {
        sqlite3_result_int64(context, cursor.rowid);
        return SQLITE_OK;
    }
    std::string error;
    if (!cursor.parsed) {
        if (!cursor.rows->Data(cursor.record, error))
            return Fail(base->pVtab, error);
        if (!cursor.view.Parse(reinterpret_cast<const uint8_t*>(cursor.record.data()), uint32_t(cursor.record.size()),
                               table.columns.size(), error))
            return Fail(base->pVtab,
                        Malformed("row " + std::to_string(cursor.rowid) + " of table " + stored->name + ": " + error));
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

} // namespace stored
} // namespace v2
