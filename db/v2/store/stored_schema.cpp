// Indexes made and dropped, and the rows of views, in the pages of a file served by them
// (see stored_schema.h).
#include "db/v2/store/stored_schema.h"

#include <algorithm>
#include <vector>

#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/image/btree_entries.h"
#include "db/v2/image/file_image.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/pager.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_reader.h"
#include "db/v2/records/record_writer.h"
#include "db/v2/store/stored_rows.h"

namespace v2 {

namespace {

// Changes the schema of a stored file by editing its b-trees directly: trees are created, filled
// or freed, and the matching rows of sqlite_master written or deleted. The functions that do this
// hand their work to AllOrNothing, which wraps it in a pager savepoint and moves the schema cookie
// last, so a failed change alters neither pages nor cookie. StoreSettings writes page 1 without
// that wrapper. Nothing here commits: the pager's transaction stays open for the caller. Work over
// a table's rows holds at most kBatch rows in memory at a time.
constexpr size_t kBatch = 20000;

std::string RowKeyOf(int32_t rowid)
{
    std::string key;
    AppendRowKey(key, rowid);
    return key;
}

// Other programs read the schema again when the cookie moves.
bool MoveSchemaCookie(Pager& pager, std::string& error)
{
    uint8_t* page = pager.Write(1, error);
    if (!page)
        return false;
    const ByteOrder order = pager.Order();
    // The cookie is meta value 0, which StoreSettings leaves alone. It is read and written in the
    // file's byte order, so 41 becomes 42 whichever byte comes first.
    Put32(page + kMetaOffset, Get32(page + kMetaOffset, order) + 1, order);
    return true;
}

// Runs change in a savepoint of the pager's transaction: when it fails, nothing of it stays.
template <typename Change>
bool AllOrNothing(Pager& pager, std::string& error, Change change)
{
    pager.Begin();
    const int savepoint = pager.Savepoint();
    // The cookie moves only after change has succeeded, and inside the same savepoint, so failing
    // to write page 1 undoes the change too.
    const bool done = change() && MoveSchemaCookie(pager, error);
    if (!done)
        pager.RollbackTo(savepoint);
    // Needed on both paths: after a rollback the savepoint still has to be given up, and after a
    // success this leaves the changes to the enclosing transaction.
    pager.Release(savepoint);
    return done;
}

// The rowid after the last one of sqlite_master, which the engine gives a new object.
bool NextMasterRowid(Pager& pager, int32_t& rowid, std::string& error)
{
    BtreeCursor last(pager, kMasterRoot);
    std::string key;
    if (!last.Last(error) || (!last.Eof() && !last.Key(key, error)))
        return false;
    // An empty sqlite_master leaves key empty, so its size is not kRowKeySize and the first object
    // gets rowid 1. A last rowid of 7 gives 8.
    rowid = key.size() == kRowKeySize ? DecodeRowKey(reinterpret_cast<const uint8_t*>(key.data())) + 1 : 1;
    return true;
}

bool AddMasterRow(Pager& pager, const MasterRow& row, std::string& error)
{
    // The root page is stored as text, page 12 as the characters 12.
    const std::string rootText = std::to_string(row.rootPage);
    const RecordField fields[kMasterColumns] = {RecordField::Text(row.type), RecordField::Text(row.name),
                                                RecordField::Text(row.tableName), RecordField::Text(rootText),
                                                row.hasSql ? RecordField::Text(row.sql) : RecordField::Null()};
    std::string record;
    return AppendRecord(record, fields, kMasterColumns, error)
        && BtreeInsert(pager, kMasterRoot, RowKeyOf(row.rowid), record, error);
}

// Every field counts, so a row whose SQL alone changed is another row to ReplaceMasterRows, which
// removes the old one and adds the new one.
bool SameRow(const MasterRow& a, const MasterRow& b)
{
    return a.rowid == b.rowid && a.type == b.type && a.name == b.name && a.tableName == b.tableName
        && a.hasSql == b.hasSql && a.sql == b.sql && a.rootPage == b.rootPage;
}

} // namespace

// index.root and master are filled in along the way and not reset on failure, so they count only
// when this returns true.
bool CreateStoredIndex(Pager& pager, const StoredTable& table, StoredIndex& index, MasterRow& master,
                       const ProgressReport& progress, std::string& error)
{
    return AllOrNothing(pager, error, [&] {
        // The tree comes first because its root page goes into the sqlite_master row and into
        // every insert below.
        if (!BtreeCreate(pager, index.root, error))
            return false;
        int32_t rowid = 0;
        if (!NextMasterRowid(pager, rowid, error))
            return false;
        // An automatic index has no text.
        master = MasterRow{rowid, "index", index.name, table.name, !index.sql.empty(), index.sql, index.root};
        if (!AddMasterRow(pager, master, error))
            return false;
        // Every row of the table gets its entry, as the engine fills a new index. The
        // entries go in by batches in key order: the scan finds its place again once
        // per batch, and the inserts reach the same pages one after another.
        BtreeCursor rows(pager, table.root);
        std::string rowKey, data, entry;
        std::vector<std::string> batch;
        uint64_t done = 0;
        if (!rows.First(error))
            return false;
        // A table of 45,000 rows makes batches of 20,000, 20,000 and 5,000, and progress hears
        // 20,000, 40,000 and 45,000. An empty table skips the loop and leaves an empty tree.
        while (!rows.Eof()) {
            batch.clear();
            for (; !rows.Eof() && batch.size() < kBatch; ) {
                if (!rows.Key(rowKey, error) || !rows.Data(data, error))
                    return false;
                if (rowKey.size() != kRowKeySize) {
                    error = Malformed("an entry of " + table.name + " has no row key");
                    return false;
                }
                const int32_t row = DecodeRowKey(reinterpret_cast<const uint8_t*>(rowKey.data()));
                if (!IndexEntryOf(table, index, row, data, entry, error))
                    return false;
                batch.push_back(entry);
                if (!rows.Next(error))
                    return false;
            }
            std::sort(batch.begin(), batch.end(), [](const std::string& a, const std::string& b) {
                return CompareKeys(a, b) < 0;
            });
            for (const std::string& key : batch)
                if (!BtreeInsert(pager, index.root, key, "", error))
                    return false;
            done += batch.size();
            // A false from progress counts as a failure, so AllOrNothing takes back the tree, its
            // sqlite_master row and the batches already inserted.
            if (progress && !progress("Building index " + index.name, done, 0)) {
                error = kInterrupted;
                return false;
            }
        }
        return true;
    });
}

bool DropStoredIndex(Pager& pager, const MasterRow& master, std::string& error)
{
    // The two steps belong together: a row left behind would name a freed tree, so a failed delete
    // brings the tree back.
    return AllOrNothing(pager, error, [&] {
        bool found = false;
        return BtreeDrop(pager, master.rootPage, error)
            && BtreeDelete(pager, kMasterRoot, RowKeyOf(master.rowid), found, error);
    });
}

bool StoreSettings(Pager& pager, const int32_t* meta, const int32_t* stored, std::string& error)
{
    // Value i lies at kMetaOffset + 4 * i, so the first one looked at is 8 bytes past the cookie.
    // When no value differs, page 1 is not touched.
    for (int i = 2; i < kMetaCount; ++i) {
        if (meta[i] == stored[i])
            continue;
        uint8_t* page = pager.Write(1, error);
        if (!page)
            return false;
        Put32(page + kMetaOffset + 4 * size_t(i), uint32_t(meta[i]), pager.Order());
    }
    return true;
}

// Relies on BtreeInsert replacing the data of a key that is already there, so each row must carry
// the rowid it has in the file.
bool RewriteMasterRows(Pager& pager, const std::vector<MasterRow>& rows, std::string& error)
{
    return AllOrNothing(pager, error, [&] {
        for (const MasterRow& row : rows)
            if (!AddMasterRow(pager, row, error))
                return false;
        return true;
    });
}

// The row keys are kept, so no row changes its rowid. Only the tree at root is written; the
// table's indexes are not updated here.
bool RewriteTableRows(Pager& pager, uint32_t root, size_t columns, const ReshapeRow& reshape, std::string& error)
{
    return AllOrNothing(pager, error, [&] {
        // The rows by batches: each batch read, then written, the cursor placed anew after it.
        std::string key, data, last;
        std::vector<std::pair<std::string, std::string>> batch;
        bool more = true;
        while (more) {
            batch.clear();
            BtreeCursor rows(pager, root);
            bool exact = false;
            // An empty last marks the first pass. Later passes seek the last key written and step
            // past it, so no row is reshaped twice.
            if (!(last.empty() ? rows.First(error) : rows.Seek(last, exact, error)))
                return false;
            if (!last.empty() && exact && !rows.Eof() && !rows.Next(error))
                return false;
            while (!rows.Eof() && batch.size() < kBatch) {
                if (!rows.Key(key, error) || !rows.Data(data, error))
                    return false;
                RecordView view;
                if (!view.Parse(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), columns, error))
                    return false;
                // All fields start as none, so columns a short record lacks read as NULL: with
                // columns 5 and a record of 3 fields, the last two stay none.
                std::vector<std::optional<std::string>> fields(columns);
                for (size_t c = 0; c < columns && c < view.FieldCount(); ++c)
                    if (!view.Field(c).IsNull())
                        fields[c] = std::string(view.Text(c), view.TextSize(c));
                // reshape may change the number of fields as well as their text: the new record
                // gets as many as it leaves.
                reshape(fields);
                std::vector<RecordField> record;
                for (const auto& field : fields)
                    record.push_back(field ? RecordField::Text(*field) : RecordField::Null());
                std::string rewritten;
                if (!AppendRecord(rewritten, record.data(), record.size(), error))
                    return false;
                batch.emplace_back(key, rewritten);
                if (!rows.Next(error))
                    return false;
            }
            // A full batch may have been the last one. With exactly 20,000 rows a second pass
            // reads none, and its empty batch ends the loop.
            more = batch.size() == kBatch;
            for (const auto& [rowKey, record] : batch)
                if (!BtreeInsert(pager, root, rowKey, record, error))
                    return false;
            if (!batch.empty())
                last = batch.back().first;
        }
        return true;
    });
}

bool ReplaceMasterRows(Pager& pager, const std::vector<MasterRow>& before, std::vector<MasterRow>& rows,
                       std::string& error)
{
    auto lacks = [](const std::vector<MasterRow>& in, const MasterRow& row) {
        return std::none_of(in.begin(), in.end(), [&](const MasterRow& other) { return SameRow(row, other); });
    };
    auto hasTree = [](const MasterRow& row) { return row.type == "table" || row.type == "index"; };
    const bool changes = std::any_of(before.begin(), before.end(), [&](const MasterRow& row) { return lacks(rows, row); })
        || std::any_of(rows.begin(), rows.end(), [&](const MasterRow& row) { return lacks(before, row); });
    // Returning here leaves the cookie where it is, so other programs need not read the schema
    // again.
    if (!changes)
        return true;
    return AllOrNothing(pager, error, [&] {
        // Removals go before additions: a changed row can have the same rowid in both lists, and
        // deleting it afterwards would take away the new row.
        for (const MasterRow& row : before) {
            bool found = false;
            if (!lacks(rows, row))
                continue;
            if (!BtreeDelete(pager, kMasterRoot, RowKeyOf(row.rowid), found, error)
                || (hasTree(row) && row.rootPage != 0 && !BtreeDrop(pager, row.rootPage, error)))
                return false;
        }
        for (MasterRow& row : rows) {
            if (!lacks(before, row))
                continue;
            // A root of 0 asks for a new tree. BtreeCreate must run before AddMasterRow, which
            // writes the root it has just set.
            if ((hasTree(row) && row.rootPage == 0 && !BtreeCreate(pager, row.rootPage, error))
                || !AddMasterRow(pager, row, error))
                return false;
        }
        return true;
    });
}

} // namespace v2
