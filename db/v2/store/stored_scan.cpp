// Scans of a stored table: the plan a statement's constraints allow (the rowid, a
// range of it, an index of the file's), and the rows walked in their tree (see
// stored_module.h).
#include "db/v2/store/stored_module.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "db/v2/btree/tree_stats.h"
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

// Notes the page a row was found on, in rowid order and up to a bound: a row out of
// order starts the list again.
void NoteRowPage(Table& table, int32_t rowid, uint32_t page)
{
    constexpr size_t kMostRowPages = size_t(1) << 20;  // 8 MB
    const uint64_t reshapes = table.tables->Pages().ReshapeCount();
    auto& pages = table.rowPages;
    if (!pages.empty() && pages.back().first == rowid)
        return;
    if (table.rowPagesReshapes != reshapes || (!pages.empty() && pages.back().first > rowid)) {
        pages.clear();
        table.rowPagesReshapes = reshapes;
    }
    if (page != 0 && pages.size() < kMostRowPages)
        pages.emplace_back(rowid, page);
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
    if ((cursor.plan & kKindMask) == kRowidRange && (cursor.rowid > cursor.upperRowid || cursor.rowid < cursor.lowerRowid))
        cursor.eof = true;
    return SQLITE_OK;
}

// Moves the index cursor to an entry whose row exists, within the plan's bounds, and
// the table cursor to that row; or ends the cursor.
int TakeIndexEntry(sqlite3_vtab_cursor* base, std::string& error)
{
    Cursor& cursor = *CursorOf(base);
    cursor.parsed = false;
    const bool descending = cursor.plan & kDescending;
    for (;;) {
        cursor.eof = cursor.index->Eof();
        if (cursor.eof)
            return SQLITE_OK;
        std::string& key = cursor.key;
        if (!cursor.index->Key(key, error))
            return SQLITE_ERROR;
        if (key.size() < kRowKeySize
            || (!cursor.upperKey.empty() && key.compare(0, cursor.upperKey.size(), cursor.upperKey) > 0)
            || (!cursor.lowerKey.empty() && key.compare(0, cursor.lowerKey.size(), cursor.lowerKey) < 0)) {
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
        if (!(descending ? cursor.index->Prev(error) : cursor.index->Next(error)))
            return SQLITE_ERROR;
    }
}

// A key past every entry whose key starts with part: a row key is shorter.
std::string PastEntriesOf(const std::string& part)
{
    return part + std::string(kRowKeySize + 1, '\xff');
}

// Places a cursor walking backwards on the last entry before key (none: the last of all).
bool SeekBefore(BtreeCursor& cursor, const std::string& key, std::string& error)
{
    bool exact = false;
    if (key.empty() || !cursor.Seek(key, exact, error))
        return key.empty() && cursor.Last(error);
    return cursor.Eof() ? cursor.Last(error) : cursor.Prev(error);
}

// The column whose order an ORDER BY term asks for: -1 for the rowid, its alias too.
int OrderColumn(const TableDef& table, const sqlite3_index_info::sqlite3_index_orderby& term)
{
    return term.iColumn == table.integerPrimaryKey ? -1 : term.iColumn;
}

// Whether walking the index gives the ORDER BY: its columns in turn (or the first of
// them), then perhaps the rowid that ends every entry, all one way.
bool IndexOrders(const TableDef& table, const StoredIndex& index, const sqlite3_index_info* info)
{
    if (info->nOrderBy == 0)
        return false;
    for (int k = 0; k < info->nOrderBy; ++k) {
        const sqlite3_index_info::sqlite3_index_orderby& term = info->aOrderBy[k];
        if (term.desc != info->aOrderBy[0].desc)
            return false;
        const bool inIndex = size_t(k) < index.columns.size();
        if (inIndex ? term.iColumn != index.columns[size_t(k)]
                    : OrderColumn(table, term) != -1 || k + 1 != info->nOrderBy)
            return false;
    }
    return true;
}

// The index whose entries take the least room, judged by the first leaf of each: its
// position, -1 when the table has none.
int SmallestIndex(Pager& pager, const StoredTable& stored, std::string& error)
{
    int smallest = -1;
    double smallestRoom = 0;
    for (size_t i = 0; i < stored.indexes.size(); ++i) {
        double room = 0;
        if (!RoomPerEntry(pager, stored.indexes[i].root, "index " + stored.indexes[i].name, room, error))
            return -1;
        if (smallest < 0 || room < smallestRoom) {
            smallest = int(i);
            smallestRoom = room;
        }
    }
    return smallest;
}

} // namespace

bool CountRows(Pager& pager, const StoredTable& stored, uint64_t& count, std::string& error)
{
    const int smallest = SmallestIndex(pager, stored, error);
    if (!error.empty())
        return false;
    return smallest < 0 ? CountEntries(pager, stored.root, "table " + stored.name, count, error)
                        : CountEntries(pager, stored.indexes[size_t(smallest)].root,
                                       "index " + stored.indexes[size_t(smallest)].name, count, error);
}

int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    const StoredTable* stored = Stored(base);
    if (!stored)
        return SQLITE_ERROR;
    const TableDef& table = stored->definition;
    double bestCost = 1e7;
    int bestPlan = kScan;
    bool bestOrders = false;
    std::vector<int> bestArguments;  // the constraints whose values the plan takes, in order
    auto consider = [&](double cost, int plan, std::vector<int> arguments, bool orders) {
        if (cost < bestCost) {
            bestCost = cost;
            bestPlan = plan;
            bestArguments = std::move(arguments);
            bestOrders = orders;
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
    // Only the first rows are wanted: walking an index in the order asked reads just those.
    const bool limited = std::any_of(info->aConstraint, info->aConstraint + info->nConstraint,
                                     [](const auto& c) { return c.op == SQLITE_INDEX_CONSTRAINT_LIMIT; });
    const bool descending = info->nOrderBy > 0 && info->aOrderBy[0].desc;
    const int direction = descending ? kDescending : 0;
    const std::initializer_list<int> lower = {SQLITE_INDEX_CONSTRAINT_GT, SQLITE_INDEX_CONSTRAINT_GE};
    const std::initializer_list<int> upper = {SQLITE_INDEX_CONSTRAINT_LT, SQLITE_INDEX_CONSTRAINT_LE};
    // The table's own plans give rows in rowid order, either way.
    const bool rowidOrder = info->nOrderBy == 1 && OrderColumn(table, info->aOrderBy[0]) == -1;
    const int rowidEqual = find(-1, {SQLITE_INDEX_CONSTRAINT_EQ});
    if (rowidEqual >= 0)
        consider(1, kRowidEqual, {rowidEqual}, rowidOrder);
    const int rowidLower = find(-1, lower), rowidUpper = find(-1, upper);
    if (rowidLower >= 0 || rowidUpper >= 0) {
        std::vector<int> arguments;
        int plan = kRowidRange | (rowidOrder ? direction : 0);
        if (rowidLower >= 0) {
            arguments.push_back(rowidLower);
            plan |= kLower;
        }
        if (rowidUpper >= 0) {
            arguments.push_back(rowidUpper);
            plan |= kUpper;
        }
        consider(rowidLower >= 0 && rowidUpper >= 0 ? 1e3 : 1e5, plan, arguments, rowidOrder);
    }
    for (size_t i = 0; i < stored->indexes.size(); ++i) {
        const StoredIndex& index = stored->indexes[i];
        const int column = index.columns.front();
        const bool orders = IndexOrders(table, index, info);
        const int shifted = int(i) << kIndexShift | (orders ? direction : 0);
        const int equal = find(column, {SQLITE_INDEX_CONSTRAINT_EQ});
        if (equal >= 0)
            consider(index.unique && index.columns.size() == 1 ? 2 : 20, kIndexEqual | shifted, {equal}, orders);
        const int low = find(column, lower), high = find(column, upper);
        if (low < 0 && high < 0) {
            if (orders && limited)
                consider(1e3, kIndexRange | shifted, {}, true);
            continue;
        }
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
        consider(low >= 0 && high >= 0 ? 2e3 : 2e5, plan, arguments, orders);
    }
    // No column read, no row sought: the smallest tree has an entry for every row.
    if (bestPlan == kScan && info->colUsed == 0 && info->nOrderBy == 0 && !stored->indexes.empty())
        consider(1e6, kIndexEntries, {}, false);
    if (bestPlan == kScan && rowidOrder) {
        bestPlan |= direction;
        bestOrders = true;
    }
    info->idxNum = bestPlan;
    // What EXPLAIN QUERY PLAN shows of it.
    const int kind = bestPlan & kKindMask;
    const std::string shown = std::string(kind == kIndexEntries ? "the count of the smallest index"
                                          : kind >= kIndexEqual ? "index " + stored->indexes[size_t(bestPlan >> kIndexShift)].name
                                          : kind == kScan ? "rows" : "rowid")
        + (bestPlan & kDescending ? " backwards" : "");
    info->idxStr = sqlite3_mprintf("%s", shown.c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedCost = bestCost;
    info->estimatedRows = sqlite3_int64(bestCost);
    if ((bestPlan & kKindMask) == kRowidEqual)
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    // SQLite 3 checks every constraint again: a plan only has to find all the rows.
    for (size_t a = 0; a < bestArguments.size(); ++a)
        info->aConstraintUsage[bestArguments[a]].argvIndex = int(a) + 1;
    info->orderByConsumed = bestOrders;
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
    // A DELETE's index entries still waiting go before any scan.
    std::string error;
    if (!TableOf(base->pVtab)->tables->RemoveWaiting(error))
        return Fail(base->pVtab, error);
    Pager& pager = TableOf(base->pVtab)->tables->Pages();
    TableOf(base->pVtab)->rowPages.clear();
    TableOf(base->pVtab)->rowPages.shrink_to_fit();
    cursor.plan = plan;
    cursor.rows.reset(new BtreeCursor(pager, stored->root, "table " + stored->name));
    cursor.index.reset();
    cursor.lowerRowid = INT64_MIN;
    cursor.upperRowid = INT64_MAX;
    cursor.lowerKey.clear();
    cursor.upperKey.clear();
    cursor.count = cursor.entries = 0;
    cursor.eof = true;
    const bool descending = plan & kDescending;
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
        if (plan & kLower) {
            sqlite3_value* value = argument();
            int64_t rowid = 0;
            if (RowidOf(value, rowid) || sqlite3_value_numeric_type(value) == SQLITE_FLOAT)
                cursor.lowerRowid = sqlite3_value_numeric_type(value) == SQLITE_FLOAT
                    ? int64_t(std::ceil(std::max(-9.0e18, std::min(9.0e18, sqlite3_value_double(value)))))
                    : rowid;
        }
        if (plan & kUpper) {
            sqlite3_value* value = argument();
            if (sqlite3_value_numeric_type(value) == SQLITE_INTEGER)
                cursor.upperRowid = sqlite3_value_int64(value);
            else if (sqlite3_value_numeric_type(value) == SQLITE_FLOAT)
                cursor.upperRowid = int64_t(std::floor(std::max(-9.0e18, std::min(9.0e18, sqlite3_value_double(value)))));
        }
        const int64_t from = std::max<int64_t>(cursor.lowerRowid, INT32_MIN);
        const int64_t to = std::min<int64_t>(cursor.upperRowid, INT32_MAX);
        if (from > INT32_MAX || to < INT32_MIN)
            return SQLITE_OK;
        bool exact = false;
        ok = descending ? SeekBefore(*cursor.rows, to < INT32_MAX ? RowKey(int32_t(to + 1)) : std::string(), error)
                        : cursor.rows->Seek(RowKey(int32_t(from)), exact, error);
        break;
    }
    case kIndexEntries: {
        uint64_t count = 0;
        if (!CountRows(pager, *stored, count, error))
            return Fail(base->pVtab, error);
        cursor.count = int64_t(count);
        cursor.eof = count == 0;
        return SQLITE_OK;
    }
    case kIndexEqual:
    case kIndexRange: {
        const size_t position = size_t(plan >> kIndexShift);
        if (position >= stored->indexes.size()) {
            // No index after all (the schema changed since the plan was made): the table itself.
            cursor.plan = kScan;
            ok = cursor.rows->First(error);
            break;
        }
        const StoredIndex& index = stored->indexes[position];
        const int column = index.columns.front();
        cursor.index.reset(new BtreeCursor(pager, index.root, "index " + index.name));
        if ((plan & kKindMask) == kIndexEqual) {
            sqlite3_value* value = argument();
            if (sqlite3_value_type(value) == SQLITE_NULL)
                return SQLITE_OK;
            AppendValueKey(cursor.lowerKey, value, stored->definition, column);
            cursor.upperKey = cursor.lowerKey;
        } else {
            for (const int bound : {kLower, kUpper}) {
                if (!(plan & bound))
                    continue;
                sqlite3_value* value = argument();
                if (sqlite3_value_type(value) == SQLITE_NULL)
                    return SQLITE_OK;
                AppendValueKey(bound == kLower ? cursor.lowerKey : cursor.upperKey, value, stored->definition, column);
            }
        }
        bool exact = false;
        if (descending)
            ok = SeekBefore(*cursor.index, cursor.upperKey.empty() ? std::string() : PastEntriesOf(cursor.upperKey),
                            error);
        else
            ok = cursor.lowerKey.empty() ? cursor.index->First(error) : cursor.index->Seek(cursor.lowerKey, exact, error);
        if (ok)
            return TakeIndexEntry(base, error) == SQLITE_OK ? SQLITE_OK : Fail(base->pVtab, error);
        break;
    }
    default:
        ok = descending ? cursor.rows->Last(error) : cursor.rows->First(error);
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
    if ((cursor.plan & kKindMask) == kIndexEntries) {
        cursor.eof = ++cursor.entries >= cursor.count;
        return SQLITE_OK;
    }
    BtreeCursor& walked = cursor.index ? *cursor.index : *cursor.rows;
    const bool moved = cursor.plan & kDescending ? walked.Prev(error) : walked.Next(error);
    if (!moved || (cursor.index ? TakeIndexEntry(base, error) : TakeRow(base, error)) != SQLITE_OK)
        return Fail(base->pVtab, error);
    return SQLITE_OK;
}

// An entries plan asked for a row after all (SELECT rowid, say, which has no order but
// the table's): the table's rows take over, as many stepped over.
bool TakeOverRows(Cursor& cursor, std::string& error)
{
    if ((cursor.plan & kKindMask) != kIndexEntries)
        return true;
    cursor.plan = kScan;
    if (!cursor.rows->First(error))
        return false;
    for (int64_t i = 0; i < cursor.entries && !cursor.rows->Eof(); ++i)
        if (!cursor.rows->Next(error))
            return false;
    return TakeRow(&cursor.base, error) == SQLITE_OK;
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
    std::string error;
    if (!TakeOverRows(cursor, error))
        return Fail(base->pVtab, error);
    if (column == table.integerPrimaryKey) {
        sqlite3_result_int64(context, cursor.rowid);
        return SQLITE_OK;
    }
    if (!cursor.parsed) {
        if (!cursor.rows->Data(cursor.record, error))
            return Fail(base->pVtab, error);
        if (!cursor.view.Parse(reinterpret_cast<const uint8_t*>(cursor.record.data()), uint32_t(cursor.record.size()),
                               table.columns.size(), error))
            return Fail(base->pVtab,
                        Malformed("row " + std::to_string(cursor.rowid) + " of table " + stored->name + ": " + error));
        cursor.parsed = true;
    }
    if (size_t(column) >= cursor.view.FieldCount() || cursor.view.Field(size_t(column)).IsNull()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    // A text that ends in its zero byte, as every sound one does, is handed over as a C
    // string (up to its first zero, as the engine hands it): SQLite 3 then need not make
    // room for a terminator of its own when it is read.
    const size_t index = size_t(column);
    const bool terminated = cursor.view.Raw(index)[cursor.view.Field(index).size - 1] == 0;
    sqlite3_result_text(context, cursor.view.Text(index), terminated ? -1 : int(cursor.view.TextSize(index)),
                        SQLITE_TRANSIENT);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    Cursor& cursor = *CursorOf(base);
    std::string error;
    if (!TakeOverRows(cursor, error))
        return Fail(base->pVtab, error);
    *rowid = cursor.rowid;
    // SQLite 3 asks a change statement's scan for the rowid of each row to change: the
    // page the row is on is noted for the change.
    Table& table = *TableOf(base->pVtab);
    if (table.tables->changing)
        NoteRowPage(table, cursor.rowid, cursor.rows ? cursor.rows->EntryPage() : 0);
    return SQLITE_OK;
}

} // namespace stored
} // namespace v2
