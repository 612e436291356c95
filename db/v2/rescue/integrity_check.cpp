// Checking a version-2 file image as the 2.8 engine's integrity check does (see integrity_check.h).
#include "db/v2/rescue/integrity_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "db/v2/image/btree_entries.h"
#include "db/v2/btree/btree_page.h"
#include "db/v2/image/database_reader.h"
#include "db/v2/sql/index_columns.h"
#include "db/v2/records/index_key.h"
#include "db/v2/image/rescue_log.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"

namespace v2 {

namespace {

// CheckPage calls itself once per level, so this also bounds the recursion: the root is depth 0,
// depths 0 to 39 are checked, and a page at depth 40 is reported instead of entered.
constexpr int kMaxDepth = 40;              // as deep as any real file's trees go
// A free-list trunk page starts with two 4-byte numbers, the next trunk and its count of leaves,
// and the rest holds 4-byte leaf page numbers. A page of 1024 bytes would have room for (1024 - 8)
// / 4 = 254.
constexpr uint32_t kMaxFreeLeaves = (kPageSize - 8) / 4;

std::string Number(uint32_t value)
{
    return std::to_string(value);
}

// A key bounding a subtree: none, or its bytes.
struct Bound {
    bool set = false;
    std::string key;
};

// Does one check of one image. m_used is shared by the trees, overflow chains and free list, so a
// page claimed twice or not at all shows up whichever structures are involved. m_lines gathers the
// b-tree problems, and m_sound remembers which trees had none, since CheckIndexes compares just
// those. The claims are not reset, so a Checker serves for a single Run.
class Checker {
public:
    // m_used has one slot more than there are pages, so that it can be indexed by page number,
    // which starts at 1.
    Checker(const FileImage& image, const std::string& database)
        : m_image(image), m_database(database), m_used(size_t(image.PageCount()) + 1, false)
    {
        if (image.PageCount() > 0)
            m_used[1] = true;  // the file header
    }

    // The order matters: the trees claim their pages first, then the free list, and after that an
    // unclaimed page belongs to nothing. The index comparison comes last because it needs the
    // verdicts in m_sound.
    std::vector<std::string> Run()
    {
        std::vector<std::string> rows;
        if (m_image.IsEmpty())
            return {"ok"};
        // What sqlite_master lists is read as far as it can be; its damage shows below.
        DamageLog ignored;
        std::vector<MasterRow> master;
        std::string error;
        DatabaseReader(m_image, &ignored).ReadMaster(master, error);

        m_sound[kMasterRoot] = CheckTree(kMasterRoot);
        // A root that already has a verdict is not walked again: its pages are claimed by then, so
        // a second walk would report a 2nd reference and turn the verdict of a sound tree to
        // false.
        for (const MasterRow& row : master)
            if ((row.type == "table" || row.type == "index") && m_sound.count(row.rootPage) == 0)
                m_sound[row.rootPage] = CheckTree(row.rootPage);
        CheckList(true, m_image.FreeListHead(), int64_t(m_image.FreeCount()), "Main freelist: ");
        for (uint32_t page = 1; page <= m_image.PageCount(); ++page)
            if (!m_used[page])
                Add("Page " + Number(page) + " is never used");
        if (!m_lines.empty()) {
            // All b-tree problems share one row, with a line break before each line but the first.
            // Index problems are added to rows directly, after it.
            std::string row = "*** in database " + m_database + " ***\n";
            for (size_t i = 0; i < m_lines.size(); ++i)
                row += (i ? "\n" : "") + m_lines[i];
            rows.push_back(row);
        }
        for (const MasterRow& table : master)
            if (table.type == "table")
                CheckIndexes(table, master, rows);
        // "ok" is the answer when neither the trees and free list nor the indexes gave a row.
        if (rows.empty())
            rows.push_back("ok");
        return rows;
    }

private:
    void Add(const std::string& line) { m_lines.push_back(line); }

    // Claims a page for the structure context names; true (with the problem added)
    // when it cannot be.
    bool Refused(uint32_t page, const std::string& context)
    {
        if (page < 1 || page > m_image.PageCount()) {
            Add(context + "invalid page number " + Number(page));
            return true;
        }
        if (m_used[page]) {
            Add(context + "2nd reference to page " + Number(page));
            return true;
        }
        m_used[page] = true;
        return false;
    }

    // Follows an overflow chain or the free list, which must hold count pages.
    void CheckList(bool freeList, uint32_t page, int64_t count, const std::string& context)
    {
        // For the free list count covers trunks and leaves together: with 5 pages, a first trunk
        // with 3 leaves leaves 1, which is the next trunk. Pages linked beyond count are not
        // followed; if nothing else claims them, Run reports them as never used.
        while (count-- > 0) {
            // count has already been lowered for the page now looked for, hence the + 1: a chain
            // that needs 3 pages but ends after the first reports 2 missing.
            if (page < 1) {
                Add(context + std::to_string(count + 1) + " pages missing from overflow list");
                return;
            }
            if (Refused(page, context))
                return;
            const uint8_t* bytes = m_image.Page(page);
            if (freeList) {
                uint32_t leaves = Get32(bytes + 4, m_image.Order());
                if (leaves > kMaxFreeLeaves) {
                    Add(context + "trunk page " + Number(page) + " lists " + Number(leaves)
                        + " pages, more than a page holds");
                    // Capped after the report, so that the loop below does not read past the end
                    // of the page.
                    leaves = kMaxFreeLeaves;
                }
                // The result is not used: a bad leaf number is reported and the other leaves are
                // still claimed. Leaves are not read, as their content means nothing.
                for (uint32_t i = 0; i < leaves; ++i)
                    Refused(Get32(bytes + 8 + 4 * i, m_image.Order()), context);
                count -= leaves;
            }
            page = Get32(bytes, m_image.Order());
        }
    }

    // The key of a cell, gathered from the cell and its overflow pages; false when
    // its chain does not hold it.
    bool Key(const uint8_t* page, const PageCell& cell, std::string& key) const
    {
        const uint8_t* local = page + cell.offset + kCellHeaderSize;
        const uint32_t total = cell.keySize + cell.dataSize;
        key.assign(reinterpret_cast<const char*>(local), std::min<uint32_t>(cell.keySize, kMaxLocalPayload));
        // The number of the first overflow page follows the local payload, and is there just when
        // key and data together exceed kMaxLocalPayload.
        uint32_t overflow = total > kMaxLocalPayload ? Get32(local + kMaxLocalPayload, m_image.Order()) : 0;
        for (uint32_t guard = 0; key.size() < cell.keySize; ++guard) {
            const uint8_t* next = m_image.Page(overflow);
            // A page number outside the image ends the walk, and guard ends a chain that runs in a
            // circle, which could otherwise fill a key with a large stated size from the same
            // pages again and again.
            if (!next || guard >= m_image.PageCount())
                return false;
            const size_t piece = std::min<size_t>(cell.keySize - key.size(), kOverflowDataSize);
            key.append(reinterpret_cast<const char*>(next + 4), piece);
            overflow = Get32(next, m_image.Order());
        }
        return true;
    }

    // Checks the tree at root; true when no problem was found in it.
    bool CheckTree(uint32_t root)
    {
        const size_t before = m_lines.size();
        CheckPage(root, "", Bound(), Bound(), 0);
        return m_lines.size() == before;
    }

    // Checks the page and its subtree, whose keys lie between lower and upper, and
    // returns the depth of its leaves below it (0 for a leaf), -1 when it could not be read.
    int CheckPage(uint32_t number, const std::string& context, const Bound& lower, const Bound& upper, int depth)
    {
        // The claim comes before the page is read. For a root the context is empty, so its message
        // has no prefix.
        if (Refused(number, context))
            return -1;
        const std::string onTree = "On tree page " + Number(number) + ": ";
        if (depth == kMaxDepth) {
            Add(onTree + "the tree is deeper than any real file");
            return -1;
        }
        const uint8_t* bytes = m_image.Page(number);
        PageLayout layout;
        ReadPageLayout(bytes, m_image.Order(), layout);
        // With a fault in the layout its cells cannot be relied on, so the page is given up. Its
        // children are then not visited and may be reported as never used too.
        if (layout.cellFault != CellFault::None || layout.spaceFault != SpaceFault::None) {
            Add(onTree + "initPage() returns error code 11");
            return -1;
        }
        if (layout.Zeroed())
            Add("Unused space at byte 8 of page " + Number(number));
        if (layout.count == 0 && depth > 0)
            Add(onTree + "no cells on a page below the root");
        if (layout.mixedAt >= 0)
            Add(onTree + "leaf and interior cells on one page");

        // Holds the last key that could be read, starting from the bound the parent gave, so the
        // first cell is checked against the key before the whole page.
        Bound previous = lower;
        int childDepth = -2;  // none seen yet
        bool depthsDiffer = false;
        // Children that could not be read return -1 and are left out of the depth comparison, as
        // their problem is already reported. Depths 1, 1, 0 set depthsDiffer at the third child.
        auto child = [&](uint32_t page, const std::string& where, const Bound& below, const Bound& above) {
            const int d = CheckPage(page, where, below, above, depth + 1);
            if (d < 0)
                return;
            depthsDiffer = depthsDiffer || (childDepth >= 0 && d != childDepth);
            childDepth = std::max(childDepth, d);
        };
        for (int i = 0; i < layout.count; ++i) {
            const PageCell& cell = layout.cells[i];
            const std::string where = "On page " + Number(number) + " cell " + std::to_string(i) + ": ";
            const uint32_t payload = cell.keySize + cell.dataSize;
            if (payload > kMaxLocalPayload) {
                // Rounds up to whole pages: one byte over the local payload needs 1 page, exactly
                // kOverflowDataSize bytes over still needs 1, and one byte more needs 2.
                const uint32_t pages = (payload - uint32_t(kMaxLocalPayload) + uint32_t(kOverflowDataSize) - 1)
                                     / uint32_t(kOverflowDataSize);
                CheckList(false, Get32(bytes + cell.offset + kCellHeaderSize + kMaxLocalPayload, m_image.Order()),
                          pages, where);
            }
            Bound key;
            key.set = Key(bytes, cell, key.key);
            // Equal keys count as out of order, since keys must rise strictly. A cell whose key
            // cannot be gathered is not compared.
            if (key.set && previous.set && CompareKeys(previous.key, key.key) >= 0)
                Add(where + "Key is out of order");
            else if (key.set && upper.set && CompareKeys(key.key, upper.key) >= 0)
                Add(where + "Key is not below the key after its page");
            // The left child holds the keys between the previous cell and this one: on a page with
            // keys 10 and 20, the child of 20 gets the bounds 10 and 20, and the right child gets
            // 20 and the page's own upper bound. Without a readable key here, the wider upper
            // bound stands in.
            if (cell.leftChild != 0)
                child(cell.leftChild, where, previous, key.set ? key : upper);
            // Taken over even when it was out of order, so one misplaced key is reported once: 10,
            // 30, 20, 25 gives a line for 20 but none for 25.
            if (key.set)
                previous = key;
        }
        if (layout.rightChild != 0)
            child(layout.rightChild, "On page " + Number(number) + " right child: ", previous, upper);
        if (depthsDiffer)
            Add(onTree + "its leaves are not all at one depth");
        if (layout.rightChild == 0 && layout.mixedAt < 0)
            return 0;
        // An interior page with no readable child counts as one level above leaves.
        return childDepth < 0 ? 1 : childDepth + 1;
    }

    // Every row of the table must be found in each of its indexes, by the key built
    // from its stored texts, and each index must hold as many entries as the table rows.
    void CheckIndexes(const MasterRow& tableRow, const std::vector<MasterRow>& master, std::vector<std::string>& rows)
    {
        TableDef table;
        std::string problem;
        // Without a readable definition the keys cannot be built, and a tree with problems would
        // give misleading rows, so the table is passed over. Its tree problems are already in
        // m_lines.
        if (!ParseTableDef(tableRow.sql, table, problem) || !m_sound[tableRow.rootPage])
            return;
        struct Index {
            const MasterRow* row;
            std::vector<int> columns;
            std::set<std::string> keys;
            size_t entries = 0;
        };
        std::vector<Index> indexes;
        for (const MasterRow& row : master) {
            Index index{&row, {}, {}, 0};
            if (row.type != "index" || !SameName(row.tableName, tableRow.name) || !m_sound[row.rootPage]
                || !IndexColumns(row, table, index.columns))
                continue;
            ReadTree(row.rootPage, [&](const TreeEntry& entry) {
                // Whole keys are kept, rowid included, so the lookup below is an exact match of
                // bytes.
                index.keys.emplace(reinterpret_cast<const char*>(entry.key), entry.keySize);
                ++index.entries;
            });
            indexes.push_back(std::move(index));
        }

        size_t count = 0;
        RecordView record;
        std::string key;
        ReadTree(tableRow.rootPage, [&](const TreeEntry& entry) {
            if (entry.keySize != kRowKeySize)
                return;
            // Counted before the record is parsed, so an unreadable record gives its own row and
            // does not also make the entry counts differ.
            ++count;
            const int32_t rowid = DecodeRowKey(entry.key);
            std::string why;
            if (!record.Parse(entry.data, entry.dataSize, table.columns.size(), why)
                || record.FieldCount() != table.columns.size()) {
                rows.push_back("rowid " + std::to_string(rowid) + " of table " + table.name + " cannot be read: "
                               + (why.empty() ? "it has " + std::to_string(record.FieldCount()) + " fields for "
                                                    + std::to_string(table.columns.size()) + " columns"
                                              : why));
                return;
            }
            for (const Index& index : indexes) {
                key.clear();
                for (int c : index.columns) {
                    // The value of this column is the rowid itself, so it is taken from the row's
                    // key and not from the record's field.
                    if (c == table.integerPrimaryKey)
                        AppendIndexKeyNumber(key, rowid);
                    else
                        AppendIndexKeyField(key, std::string_view(record.Text(size_t(c)), record.Field(size_t(c)).size),
                                            table.columns[size_t(c)].isText);
                }
                // The rowid ends the key, which keeps rows with equal values apart: rows 3 and 8
                // with the same text need two entries.
                AppendRowKey(key, rowid);
                if (index.keys.count(key) == 0)
                    rows.push_back("rowid " + std::to_string(rowid) + " missing from index " + index.row->name);
            }
        });
        // Finds what the lookups cannot: with 5 rows and 6 entries no row is missing, yet the
        // index lists one too many.
        for (const Index& index : indexes)
            if (index.entries != count)
                rows.push_back("wrong # of entries in index " + index.row->name);
    }

    // Visits the entries of a tree already found sound.
    template <typename Visit>
    void ReadTree(uint32_t root, Visit visit) const
    {
        // A new PageUse for each walk, apart from m_used, because these pages were claimed during
        // the check and are now read again.
        PageUse use(m_image.PageCount());
        std::string error;
        BtreeReader(m_image, use).Walk(root, "", [&](const TreeEntry& entry, std::string&) {
            visit(entry);
            return true;
        }, error);
    }

    const FileImage& m_image;
    const std::string m_database;
    std::vector<bool> m_used;
    std::vector<std::string> m_lines;
    std::map<uint32_t, bool> m_sound;  // by root page: its tree showed no problem
};

} // namespace

std::vector<std::string> CheckIntegrity(const FileImage& image, const std::string& database)
{
    return Checker(image, database).Run();
}

} // namespace v2
