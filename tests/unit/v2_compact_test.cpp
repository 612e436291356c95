// VACUUM's rebuild of a file page by page: every tree's entries come back at the roots
// from page 3 on, no page is free or unused, the cookie moves by one, and each tree is
// cut into as many pages as the whole-image builder cuts the same entries into.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/v2/image/btree_writer.h"
#include "db/v2/image/compact.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_writer.h"
#include "test_support.h"
#include "v2_image_check.h"
#include "v2_paged_support.h"

namespace {

// One B-tree read out of an image: the page its root is on and its entries in the order ReadTree
// gives them.
struct Tree {
    uint32_t root = 0;
    std::vector<v2test::TreeEntry> entries;
};

// Every tree of an image: sqlite_master first, then those its rows name, in their order.
std::vector<Tree> TreesOf(v2test::ImageCheck& image)
{
    std::vector<Tree> trees(1);
    trees[0].root = v2::kMasterRoot;
    trees[0].entries = image.ReadTree(v2::kMasterRoot);
    // push_back may move the Tree objects while this loop runs, but moving a vector keeps its
    // buffer, so row stays valid.
    for (const v2test::TreeEntry& row : trees[0].entries) {
        // Field 3 is the root page, kept as text with its terminating NUL, hence the two-byte "0"
        // below; a row with that root has no tree of its own and is passed over.
        const std::string root = v2test::RecordFields(row.data)[3];
        if (root != std::string("0", 2))
            trees.push_back({uint32_t(std::stoul(root)), {}});
    }
    for (size_t i = 1; i < trees.size(); ++i)
        trees[i].entries = image.ReadTree(trees[i].root);
    return trees;
}

// The same trees as the whole-image builder writes them.
std::vector<uint8_t> BuiltWhole(const std::vector<Tree>& trees, v2test::ImageCheck& like)
{
    // Sized once and never grown, because contents.trees keeps pointers to these elements.
    std::vector<v2::BtreeEntries> entries(trees.size());
    v2::ImageContents contents;
    contents.order = like.Order();
    for (int i = 0; i < v2::kMetaCount; ++i)
        contents.meta[i] = like.Meta(i);
    for (size_t t = 0; t < trees.size(); ++t) {
        for (const v2test::TreeEntry& entry : trees[t].entries)
            entries[t].Add(entry.key, entry.data);
        contents.trees.push_back({trees[t].root, &entries[t]});
    }
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(v2::BuildFileImage(contents, image, error)) << error;
    return image;
}

std::string Compacted(const std::string& bytes)
{
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, bytes);
    {
        // The inner block closes the file before the journal is looked for and the bytes are read
        // back.
        PagedFile opened(path);
        std::string error;
        EXPECT_TRUE(v2::CompactFile(opened.pager, opened.file, error)) << error;
    }
    EXPECT_FALSE(FileExists(path + "-journal"));
    return ReadFile(path);
}

// Compacts the original and compares the result with it tree by tree, so a caller needs no
// expected image. The trees are matched by position, which relies on sqlite_master's rows keeping
// their order.
void ExpectCompacted(const std::string& original)
{
    v2test::ImageCheck before(original, false);
    const std::vector<Tree> old = TreesOf(before);
    ASSERT_EQ("", before.Problems());
    v2test::ImageCheck after(Compacted(original));
    const std::vector<Tree> rebuilt = TreesOf(after);
    after.ReadFreeList();
    after.CheckAllPagesUsed();
    EXPECT_EQ("", after.Problems());
    // Compared as unsigned, so that a cookie at the top of the signed range wraps instead of
    // overflowing.
    EXPECT_EQ(uint32_t(before.Meta(0)) + 1, uint32_t(after.Meta(0)));
    EXPECT_EQ(before.Order(), after.Order());
    EXPECT_EQ(0u, v2::Get32(after.Page(1) + v2::kFreeCountOffset, after.Order()));
    ASSERT_EQ(old.size(), rebuilt.size());
    for (size_t t = 0; t < old.size(); ++t) {
        SCOPED_TRACE("tree " + std::to_string(t));
        // New roots follow the order of sqlite_master's rows, not the old page numbers: a table at
        // 7 listed before an index at 3 comes back at 3, and the index at 4.
        EXPECT_EQ(v2::kMasterRoot + t, rebuilt[t].root);
        ASSERT_EQ(old[t].entries.size(), rebuilt[t].entries.size());
        for (size_t i = 0; i < old[t].entries.size(); ++i) {
            ASSERT_EQ(old[t].entries[i].key, rebuilt[t].entries[i].key);
            // sqlite_master's rows name the new roots; the rest is as stored.
            if (t > 0) {
                ASSERT_EQ(old[t].entries[i].data, rebuilt[t].entries[i].data);
            }
        }
    }
    // Built from the rebuilt trees, not the old ones, so that both images hold the same
    // sqlite_master rows and differ only in how entries are cut into pages.
    EXPECT_EQ(BuiltWhole(rebuilt, after).size() / v2::kPageSize, after.PageCount());
}

} // namespace

TEST(V2Compact, EngineFilesComeBackPackedWithEveryEntry)
{
    for (const char* name : {"indexes.db", "big.db", "overflow.db", "record-sizes.db", "many-tables.db", "freelist.db"}) {
        SCOPED_TRACE(name);
        ExpectCompacted(ReadFile(FixturePath(name)));
    }
}

TEST(V2Compact, TreesOfEverySizeAndBothByteOrders)
{
    // 28-byte cells fill a page with 36, 252-byte ones (with overflow) with 4: counts
    // one past a page leave a single entry for the last page of a level.
    const struct {
        // Entries sit in inner pages too, so with 36 to a page a full two-level tree holds 36 + 37
        // * 36 = 1368, and 1369 is one past it. With 4 to a page that is 4 + 5 * 4 = 24, hence 25.
        // No rows leaves a tree with nothing but its root.
        size_t rows, dataSize;
        v2::ByteOrder order;
    } cases[] = {{0, 12, v2::ByteOrder::Little},   {1, 12, v2::ByteOrder::Little},  {37, 12, v2::ByteOrder::Little},
                 {38, 12, v2::ByteOrder::Big},     {1369, 12, v2::ByteOrder::Little}, {5, 300, v2::ByteOrder::Big},
                 {25, 1500, v2::ByteOrder::Little}, {3000, 90, v2::ByteOrder::Big}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.dataSize) + " bytes");
        v2::BtreeEntries master, table, index;
        std::string record, error;
        const v2::RecordField fields[] = {v2::RecordField::Text("table"), v2::RecordField::Text("t"),
                                          v2::RecordField::Text("t"), v2::RecordField::Text("7"),
                                          v2::RecordField::Text("create table t(a)")};
        ASSERT_TRUE(v2::AppendRecord(record, fields, 5, error)) << error;
        master.Add(RowKey(1), record);
        const v2::RecordField indexFields[] = {v2::RecordField::Text("index"), v2::RecordField::Text("i"),
                                               v2::RecordField::Text("t"), v2::RecordField::Text("3"),
                                               v2::RecordField::Null()};
        record.clear();
        ASSERT_TRUE(v2::AppendRecord(record, indexFields, 5, error)) << error;
        master.Add(RowKey(2), record);
        for (size_t i = 0; i < c.rows; ++i) {
            std::string data(c.dataSize, char('a' + i % 26));
            // The first byte repeats every 256 rows and the letter every 26, so together they
            // repeat only after 3328, and no two rows of a case hold the same data.
            data[0] = char(i);
            // Keys start at -1000 and rise by 7, so larger cases cross from negative to positive
            // (-6, then 1). They are added in ascending order, so the table needs no Sort.
            table.Add(RowKey(int32_t(i * 7) - 1000), data);
            // Key lengths vary and fall back to one 'k' every 300 rows, so these arrive out of
            // order and are sorted below; the row number at the end keeps them distinct.
            index.Add(std::string(1 + i % 300, 'k') + RowKey(int32_t(i)));
        }
        index.Sort();
        v2::ImageContents contents;
        contents.order = c.order;
        contents.meta[0] = 41;
        contents.meta[1] = v2::kFileFormat;
        contents.trees = {{v2::kMasterRoot, &master}, {7, &table}, {3, &index}};
        std::vector<uint8_t> image;
        ASSERT_TRUE(v2::BuildFileImage(contents, image, error)) << error;
        ExpectCompacted(std::string(image.begin(), image.end()));
    }
}
