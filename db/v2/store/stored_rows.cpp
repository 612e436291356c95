// The rows of a stored table in its trees (see stored_rows.h).
#include "db/v2/store/stored_rows.h"

#include <sqlite3.h>

#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/btree/btree_search.h"
#include "db/v2/btree/checked_page.h"
#include "db/v2/btree/payload.h"
#include "db/v2/btree/right_edge.h"
#include "db/v2/pages/format.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_reader.h"
#include "db/v2/sql/index_columns.h"
#include "db/v2/translate/translator.h"

namespace v2 {

std::string RowKey(int32_t rowid)
{
    std::string key;
    AppendRowKey(key, rowid);
    return key;
}

// The rowid is the last kRowKeySize bytes of a key, so this serves a table's key and an index
// entry alike. The key must be at least that long.
int32_t RowidOfKey(const std::string& key)
{
    return DecodeRowKey(reinterpret_cast<const uint8_t*>(key.data() + key.size() - kRowKeySize));
}

// The entry of a row in an index: the key part of each indexed column, then the rowid.
std::string EntryKey(const TableDef& table, const StoredIndex& index, const RowFields& fields, int32_t rowid,
                     bool* hasNull, bool withRowid)
{
    std::string key;
    for (int column : index.columns) {
        // The integer primary key's value is taken from the rowid, not from the fields, and never
        // counts as a NULL.
        if (column == table.integerPrimaryKey) {
            AppendIndexKeyNumber(key, double(rowid));
            continue;
        }
        const std::string& field = fields[size_t(column)];
        // An empty field stands for NULL, as ReadFields leaves it. The flag is only ever raised
        // here, so the caller sets it to false first.
        if (hasNull && field.empty())
            *hasNull = true;
        AppendIndexKeyField(key, field, table.columns[size_t(column)].isText);
    }
    // Without the rowid the key is the bare prefix that all rows with the same indexed values
    // share, which is the form Holders searches for.
    if (withRowid)
        AppendRowKey(key, rowid);
    return key;
}

namespace {

// The row's record from the one page, when it holds the row's entry; anything else
// (another page now, a damaged one) leaves the search to a cursor, which says what is wrong.
bool ReadOnPage(Pager& pager, uint32_t page, const std::string& key, std::string& data,
                EntryPlace* place)
{
    // What is wrong goes unsaid here (the cursor says it), so the page needs no name.
    static const std::string kUnnamed;
    std::string ignored;
    BtreePageCells cells;
    if (!ReadCheckedPage(pager, page, false, kUnnamed, cells, ignored, true))
        return false;
    // Hands the search a cell only when its whole size ends within the page; a cell at an offset
    // that would carry it past kPageSize comes back as null and ends the attempt.
    const CellAt cellAt = [&](int i, std::string& why) -> const uint8_t* {
        const uint8_t* bytes = pager.Read(page, why);
        const uint16_t offset = cells.offsets[i];
        return bytes && offset + ReadCellHeader(bytes + offset, pager.Order()).Size() <= kPageSize ? bytes + offset
                                                                                                   : nullptr;
    };
    int index = 0;
    bool exact = false;
    // No exact match says only that the row is not on this page, not that the table lacks it.
    if (!SearchCells(pager, cells.count, cellAt, key, index, exact, ignored) || !exact)
        return false;
    uint64_t version = 0;
    const uint8_t* bytes = pager.Read(page, ignored, &version);
    if (!bytes)
        return false;
    const uint8_t* cell = bytes + cells.offsets[index];
    const CellHeader header = ReadCellHeader(cell, pager.Order());
    data.clear();
    if (!ReadPayload(pager, cell, header.keySize, header.dataSize, data, ignored))
        return false;
    // Filled in last, so a failed attempt leaves the caller's place as it was. The version is the
    // one given with the page's content.
    if (place)
        *place = EntryPlace{page, version};
    return true;
}

} // namespace

// The stored record of a row; found tells whether there is one.
bool ReadRecord(Pager& pager, const StoredTable& table, int32_t rowid, bool& found, std::string& data,
                std::string& error, EntryPlace* place, uint32_t page)
{
    const std::string key = RowKey(rowid);
    // Page 0 means no page is known. A wrong or outdated page costs only the attempt, since the
    // search from the root below then decides.
    found = page != 0 && ReadOnPage(pager, page, key, data, place);
    if (found)
        return true;
    BtreeCursor cursor(pager, table.root, "table " + table.name);
    bool exact = false;
    if (!cursor.Seek(key, exact, error))
        return false;
    // The seek may stop at a neighbouring key, so only an exact hit counts. A missing row is no
    // error: the result is true with found false.
    found = exact && !cursor.Eof();
    return !found || (cursor.Data(data, error) && (!place || cursor.Place(*place, error)));
}

bool ReadFields(Pager& pager, const StoredTable& table, int32_t rowid, bool& found, RowFields& fields,
                std::string& error, std::string* record, EntryPlace* place, uint32_t page)
{
    std::string kept;
    // With record given, the raw bytes are read straight into the caller's string, and the fields
    // are then copied out of it.
    std::string& data = record ? *record : kept;
    if (!ReadRecord(pager, table, rowid, found, data, error, place, page))
        return false;
    if (!found)
        return true;
    RecordView view;
    if (!view.Parse(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                       table.definition.columns.size(), error))
        return false;
    // Every field starts out empty, which means NULL. A record may hold fewer fields than the
    // table has columns: with 3 fields for 5 columns, the last two stay empty and so read as NULL.
    fields.assign(table.definition.columns.size(), std::string());
    for (size_t c = 0; c < fields.size() && c < view.FieldCount(); ++c)
        if (!view.Field(c).IsNull())
            fields[c].assign(reinterpret_cast<const char*>(view.Raw(c)), view.Field(c).size);
    return true;
}

// Removes a row and its index entries.
bool DeleteRow(Pager& pager, const StoredTable& table, int32_t rowid, std::string& error, const RowFields* fields,
               const EntryPlace* place, StoredTables* waiting)
{
    // Declared outside the block because fields points to it until the index entries are gone.
    RowFields read;
    if (!fields) {
        bool found = false;
        if (!ReadFields(pager, table, rowid, found, read, error))
            return false;
        // A row that is not there counts as deleted.
        if (!found)
            return true;
        fields = &read;
    }
    // Each entry's key is rebuilt from the row's values, so fields passed in must be the ones the
    // row is stored with, not new ones, or the entries would not be found.
    for (const StoredIndex& index : table.indexes) {
        const std::string key = EntryKey(table.definition, index, *fields, rowid);
        bool removed = false;
        // With waiting given, the index entries are only noted, to be removed later by
        // RemoveWaiting, while the table's row still goes at once.
        if (waiting ? !waiting->Defer(index.root, key, error) : !BtreeDelete(pager, index.root, key, removed, error))
            return false;
    }
    bool removed = false;
    return BtreeDelete(pager, table.root, RowKey(rowid), removed, error, place);
}

std::string NotUnique(const TableDef& table, const StoredIndex& index)
{
    std::vector<std::string> names;
    for (int column : index.columns)
        names.push_back(table.columns[size_t(column)].name);
    return NotUniqueMessage(names);
}

// A new row's rowid as the 2.8 engine takes it: one past the largest, or, once the
// largest the format has is taken, a random one not in use.
bool NewRowid(Pager& pager, const StoredTable& table, int32_t& rowid, std::string& error)
{
    // Rows added one after another find the largest rowid on the tree's kept right edge.
    const std::string what = "table " + table.name;
    std::string key;
    bool known = false, empty = false;
    // When the right edge is not known, this succeeds with known false, and a cursor going to the
    // last entry finds the key instead.
    if (!LastKeyOnRightEdge(pager, table.root, what, known, empty, key, error))
        return false;
    if (!known) {
        BtreeCursor cursor(pager, table.root, what);
        if (!cursor.Last(error))
            return false;
        empty = cursor.Eof();
        if (!empty && !cursor.Key(key, error))
            return false;
    }
    if (empty) {
        rowid = 1;
        return true;
    }
    const int32_t largest = RowidOfKey(key);
    // A largest rowid of 41 gives 42. At 2147483647 adding one would overflow, so the random
    // search takes over.
    if (largest < INT32_MAX) {
        rowid = largest + 1;
        return true;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int32_t candidate = 0;
        sqlite3_randomness(int(sizeof candidate), &candidate);
        // Clearing the sign bit leaves 0 to 2147483647; 0 is turned down below, so the rowid found
        // is always positive. After 1000 candidates without a free one the insert fails rather
        // than searching on.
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
    BtreeCursor cursor(pager, index.root, "index " + index.name);
    bool exact = false;
    // The prefix carries no rowid and sorts ahead of the entries that extend it, so the walk only
    // has to go forward. Whether the match was exact does not matter here.
    if (!cursor.Seek(prefix, exact, error))
        return false;
    std::string key;
    while (!cursor.Eof()) {
        if (!cursor.Key(key, error))
            return false;
        // Entries with equal prefixes lie side by side, so the first other key ends the walk. The
        // size is compared too, because a longer key can begin with the same bytes without having
        // the same values.
        if (key.size() != prefix.size() + kRowKeySize || key.compare(0, prefix.size(), prefix) != 0)
            break;
        const int32_t rowid = RowidOfKey(key);
        // Rows are added to what rowids holds already; self and other are both left out, so a row
        // does not clash with itself.
        if (rowid != self && rowid != other)
            rowids.push_back(rowid);
        if (!cursor.Next(error))
            return false;
    }
    return true;
}

// Fills index from its sqlite_master row. The old content is cleared first; when the shape cannot
// be worked out the result is false, with name, root and sql set but no columns, so the index must
// not be used.
bool DescribeIndex(const MasterRow& row, const std::string& tableName, const TableDef& table, StoredIndex& index)
{
    index = StoredIndex();
    index.name = row.name;
    index.root = row.rootPage;
    index.sql = row.hasSql ? row.sql : "";
    IndexShape shape;
    if (!ShapeOfIndex(row, tableName, table, shape))
        return false;
    index.columns = shape.columns;
    index.unique = shape.unique;
    index.conflict = shape.conflict;
    return true;
}

// Works out a row's index entry from its record alone, without reading the table. NULL and absent
// fields become empty as in ReadFields, so the key matches the one DeleteRow looks for.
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

} // namespace v2
