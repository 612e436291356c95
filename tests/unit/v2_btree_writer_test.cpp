/*
 * Checks that v2::BuildFileImage turns lists of keys and data into whole version-2 database
 * images. The tests fill Tree values with row keys and records, pass them through Build and judge
 * the bytes that come out. Small images are compared with hex dumps; others go to
 * ExpectTreesReadBack, which reads them with a separate checker and then with BtreeReader. Entries
 * must stand in key order before Build runs, so index trees whose keys are added out of order are
 * sorted first. The helpers report failures with EXPECT and let the test go on, so the first
 * failure reported is the one to look at.
 */
#include <gtest/gtest.h>

#include "db/v2/image/btree_reader.h"
#include "db/v2/image/btree_writer.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_writer.h"
#include "test_support.h"
#include "v2_image_check.h"

#include <algorithm>
#include <cstring>
#include <sstream>

using v2::RecordField;

namespace {

std::string RowKey(int32_t rowid)
{
    std::string key;
    v2::AppendRowKey(key, rowid);
    return key;
}

// AppendRecord adds to a string that starts empty, so the result is one record. A refusal is
// reported through EXPECT_TRUE, and the caller still gets whatever the string holds by then.
std::string MakeRecord(const std::vector<RecordField>& fields)
{
    std::string record, error;
    EXPECT_TRUE(v2::AppendRecord(record, fields.data(), fields.size(), error)) << error;
    return record;
}

std::string ImageText(const std::vector<uint8_t>& image)
{
    return std::string(image.begin(), image.end());
}

// The offset of the first byte that differs (or the shorter size), -1 when equal: keeps
// failure reports of whole pages short.
long FirstDifference(const std::string& a, const std::string& b)
{
    // The comparison stops at the shorter size, so neither string is read past its end. "abc" and
    // "abd" give 2; "abc" and "abcd" agree for three bytes but differ in size, so they give 3; two
    // equal strings reach their common end and give -1.
    const auto mismatch = std::mismatch(a.begin(), a.begin() + long(std::min(a.size(), b.size())), b.begin());
    const long offset = long(mismatch.first - a.begin());
    return a.size() == b.size() && size_t(offset) == a.size() ? -1 : offset;
}

// Bytes of a hex dump ("00000400: 0000 0800 ...  text"), laid into an image of the given size.
std::string FromDump(const std::string& dump, size_t size)
{
    // Bytes that no dump line mentions stay zero, so a dump may leave out the empty stretches of a
    // page and still demand that they are zero.
    std::string bytes(size, '\0');
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 10)
            continue;
        size_t offset = std::stoul(line.substr(0, 8), nullptr, 16);
        // Eight groups of four digits with seven spaces between them take 39 columns; the 40th is
        // the space before the text column, which is therefore never parsed as hex.
        const std::string hex = line.substr(10, 40);
        for (size_t i = 0; i + 1 < hex.size(); ++i) {
            if (hex[i] == ' ')
                continue;
            // Two digits make one byte. The extra step below, together with the loop's own, moves
            // on by two columns, while a space moves on by one. The offset is not checked against
            // the size, so a dump must fit the image it is written for.
            bytes[offset++] = char(std::stoi(hex.substr(i, 2), nullptr, 16));
            ++i;
        }
    }
    return bytes;
}

// One b-tree to be written: the page its root must have, and its entries in key order.
struct Tree {
    uint32_t root;
    v2::BtreeEntries entries;
};

std::vector<uint8_t> Build(std::vector<Tree>& trees, const std::vector<int32_t>& meta = {},
                           v2::ByteOrder order = v2::ByteOrder::Little)
{
    v2::ImageContents contents;
    contents.order = order;
    // Values left out of meta keep what ImageContents starts with. The list must not be longer
    // than the array in ImageContents, as nothing here checks it.
    for (size_t i = 0; i < meta.size(); ++i)
        contents.meta[i] = meta[i];
    // The contents hold the address of each tree's entries, not a copy made here, so the vector
    // must not be resized before BuildFileImage has returned.
    for (Tree& tree : trees)
        contents.trees.push_back({tree.root, &tree.entries});
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(v2::BuildFileImage(contents, image, error)) << error;
    return image;
}

void AddMasterRow(v2::BtreeEntries& master, int32_t rowid, const char* type, const char* name, const char* table,
                  const char* root, const char* sql)
{
    // The five columns of sqlite_master in their order. The root page is stored as text, hence the
    // "3" in the callers, and it has to be kept equal to Tree::root by hand. A null sql becomes a
    // NULL field rather than an empty text.
    master.Add(RowKey(rowid), MakeRecord({RecordField::Text(type), RecordField::Text(name), RecordField::Text(table),
                                          RecordField::Text(root), sql ? RecordField::Text(sql) : RecordField::Null()}));
}

// Reads every tree back with the independent checker: same entries, every rule kept.
void ExpectTreesReadBack(const std::vector<uint8_t>& image, const std::vector<Tree>& trees)
{
    v2test::ImageCheck check(ImageText(image));
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.root);
        const std::vector<v2test::TreeEntry> read = check.ReadTree(tree.root);
        // The sizes must agree before the loop, which uses one index for both lists. ASSERT leaves
        // only this function, so the calling test goes on after it.
        ASSERT_EQ(tree.entries.Count(), read.size());
        for (size_t i = 0; i < read.size(); ++i) {
            ASSERT_EQ(tree.entries.Key(i), read[i].key);
            ASSERT_EQ(tree.entries.Data(i), read[i].data);
        }
    }
    check.ReadFreeList();
    // Comes after the trees and the free list have been read, since a page counts as used when one
    // of them reaches it. Problems() is asked last so that it covers the findings of every step
    // before it.
    check.CheckAllPagesUsed();
    EXPECT_EQ("", check.Problems());

    // The program's own reader takes the same entries from it.
    v2::FileImage file;
    std::string error;
    ASSERT_TRUE(file.Load(image.data(), image.size(), error)) << error;
    v2::PageUse use(file.PageCount());
    for (const Tree& tree : trees) {
        size_t i = 0;
        const bool walked = v2::BtreeReader(file, use).Walk(
            tree.root, "tree", [&](const v2::TreeEntry& entry, std::string&) {
                // The index is tested first, so a reader that delivers more entries than were
                // written gets false instead of a read past the end of the list.
                const bool same = i < tree.entries.Count()
                    && tree.entries.Key(i) == std::string_view(reinterpret_cast<const char*>(entry.key), entry.keySize)
                    && tree.entries.Data(i) == std::string_view(reinterpret_cast<const char*>(entry.data), entry.dataSize);
                ++i;
                return same;
            },
            error);
        EXPECT_TRUE(walked) << error;
        // The callback cannot notice entries that never arrive; a walk that ends early shows up
        // only in this count.
        EXPECT_EQ(tree.entries.Count(), i);
    }
}

} // namespace

TEST(V2BtreeWriter, FileWithOneEmptyTableIsTheEnginesByteForByte)
{
    std::vector<Tree> trees(2);
    trees[0].root = 2;
    AddMasterRow(trees[0].entries, 1, "table", "t", "t", "3", "create table t(a, b)");
    trees[1].root = 3;
    // Two meta values are given; the dump below expects zeros in the rest of page 1 after them.
    const std::vector<uint8_t> image = Build(trees, {84, 4});

    const std::string expected = FromDump(
        "00000000: 2a2a 2054 6869 7320 6669 6c65 2063 6f6e\n"
        "00000010: 7461 696e 7320 616e 2053 514c 6974 6520\n"
        "00000020: 322e 3120 6461 7461 6261 7365 202a 2a00\n"
        "00000030: 2875 e3da 0000 0000 0000 0000 5400 0000\n"
        "00000040: 0400 0000 0000 0000 0000 0000 0000 0000\n"
        "00000400: 0000 0000 0800 4000 0000 0000 0400 0000\n"
        "00000410: 0000 2700 8000 0001 060c 0e10 1227 7461\n"
        "00000420: 626c 6500 7400 7400 3300 6372 6561 7465\n"
        "00000430: 2074 6162 6c65 2074 2861 2c20 6229 0000\n"
        "00000440: c003 0000 0000 0000 0000 0000 0000 0000\n"
        "00000800: 0000 0000 0000 0800 f803 0000 0000 0000\n",
        3072);
    // FromDump made exactly three pages of 1024 bytes, so an image with a page too many or too few
    // fails here as well, with the shorter size as the offset.
    EXPECT_EQ(-1, FirstDifference(expected, ImageText(image)));
}

TEST(V2BtreeWriter, TableAndIndexOfTheSampleFile)
{
    std::vector<Tree> trees(3);
    trees[0].root = 2;
    AddMasterRow(trees[0].entries, 1, "table", "fruit", "fruit", "3",
                 "create table fruit(id integer primary key, name text, qty)");
    AddMasterRow(trees[0].entries, 2, "index", "fruit_qty", "fruit", "4", "create index fruit_qty on fruit(qty)");
    trees[1].root = 3;
    // The id column is an integer primary key, whose value SQLite keeps in the row's key, so the
    // record holds NULL in its place.
    trees[1].entries.Add(RowKey(1), MakeRecord({RecordField::Null(), RecordField::Text("apple"), RecordField::Text("12")}));
    trees[1].entries.Add(RowKey(2), MakeRecord({RecordField::Null(), RecordField::Text("pear"), RecordField::Null()}));
    trees[2].root = 4;
    for (int32_t rowid : {1, 2}) {
        std::string key;
        // Of the record's 3 fields, field 2, counted from 0, is qty. Rowid 1 is entry 0 of the
        // table, hence the minus one. The row key added next ties the index entry to its row and
        // keeps rows with equal qty apart.
        v2::AppendIndexKeyField(key, v2::RecordFieldBytes(trees[1].entries.Data(size_t(rowid - 1)), 3, 2), false);
        v2::AppendRowKey(key, rowid);
        trees[2].entries.Add(key);
    }
    // Row 2 has a NULL qty, which sorts before the 12 of row 1, so the order of adding is not the
    // key order that the writer demands.
    trees[2].entries.Sort();
    const std::vector<uint8_t> image = Build(trees, {270, 4});

    // Pages 2 and 3 as the engine wrote them (with zero padding); on page 4 the engine
    // had its two cells the other way round on the page, we place them in key order.
    const std::string expected = FromDump(
        "00000400: 0000 0000 0800 c400 0000 0000 0400 7000\n"
        "00000410: 0000 5500 8000 0001 060c 1218 1a55 7461\n"
        "00000420: 626c 6500 6672 7569 7400 6672 7569 7400\n"
        "00000430: 3300 6372 6561 7465 2074 6162 6c65 2066\n"
        "00000440: 7275 6974 2869 6420 696e 7465 6765 7220\n"
        "00000450: 7072 696d 6172 7920 6b65 792c 206e 616d\n"
        "00000460: 6520 7465 7874 2c20 7174 7929 0000 0000\n"
        "00000470: 0000 0000 0400 0000 0000 4300 8000 0002\n"
        "00000480: 060c 161c 1e43 696e 6465 7800 6672 7569\n"
        "00000490: 745f 7174 7900 6672 7569 7400 3400 6372\n"
        "000004a0: 6561 7465 2069 6e64 6578 2066 7275 6974\n"
        "000004b0: 5f71 7479 206f 6e20 6672 7569 7428 7174\n"
        "000004c0: 7929 0000 3c03 0000 0000 0000 0000 0000\n"
        "00000800: 0000 0000 0800 4400 0000 0000 0400 2800\n"
        "00000810: 0000 0d00 8000 0001 0404 0a0d 6170 706c\n"
        "00000820: 6500 3132 0000 0000 0000 0000 0400 0000\n"
        "00000830: 0000 0900 8000 0002 0404 0909 7065 6172\n"
        "00000840: 0000 0000 bc03 0000 0000 0000 0000 0000\n"
        "00000c00: 0000 0000 0800 3400 0000 0000 0600 1c00\n"
        "00000c10: 0000 0000 6100 8000 0002 0000 0000 0000\n"
        "00000c20: 0a00 0000 0000 0000 6230 4731 6900 8000\n"
        "00000c30: 0001 0000 cc03 0000 0000 0000 0000 0000\n",
        4096);
    // The dump has no lines for page 1, so both sides are cut at 1024 and an offset reported here
    // counts from the start of page 2. The one page 1 value of interest is checked below.
    EXPECT_EQ(-1, FirstDifference(expected.substr(1024), ImageText(image).substr(1024)));
    EXPECT_EQ(270, v2test::ImageCheck(ImageText(image)).Meta(0));
}

TEST(V2BtreeWriter, BigEndianFilesKeepTheirOrderInEveryField)
{
    std::vector<Tree> trees(2);
    trees[0].root = 2;
    AddMasterRow(trees[0].entries, 1, "table", "t", "t", "3", "create table t(a, b)");
    trees[1].root = 3;
    // Rowids run from negative to positive, and the texts grow from 0 to 599 bytes: row -300 is
    // empty, row 299 has (299 + 300) % 700 = 599. Small records and records that need overflow
    // pages both occur.
    for (int32_t rowid = -300; rowid < 300; ++rowid)
        trees[1].entries.Add(RowKey(rowid), MakeRecord({RecordField::Text(std::string(size_t(rowid + 300) % 700, 'v'))}));
    const std::vector<uint8_t> image = Build(trees, {-5, 4, 500}, v2::ByteOrder::Big);

    const std::string bytes = ImageText(image);
    // The same four bytes as at this place in the little-endian dump above, in reverse order. The
    // length is passed because the literals below contain zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(std::string("\xDA\xE3\x75\x28", 4), bytes.substr(48, 4));
    // The meta values -5, 4 and 500 with the high byte first: 500 is 0x1F4 and is stored as 00 00
    // 01 F4.
    EXPECT_EQ(std::string("\xFF\xFF\xFF\xFB\0\0\0\x04\0\0\x01\xF4", 12), bytes.substr(60, 12));
    EXPECT_EQ(std::string("\0\0\0\0\0\x08\0\x40\0\0\0\0\0\x04\0\0\0\0\0\x27", 20), bytes.substr(1024, 20));
    v2test::ImageCheck check(bytes);
    // The checker is not told the order; it has to find it in the image.
    EXPECT_EQ(v2::ByteOrder::Big, check.Order());
    ExpectTreesReadBack(image, trees);
}

TEST(V2BtreeWriter, TreesOfEverySizeKeepEveryRule)
{
    // Cells of 28 bytes fill a page with 36; 252-byte cells (with overflow) with 4.
    // Counts that are multiples of 37 and 5 leave one entry for the last page of a
    // level, where the last page's divider must come from the page before.
    const struct {
        // A full page of 36 cells and the divider after it use up 37 entries. 1369 is 37 * 37 and
        // 50653 is 37 * 37 * 37, which carries the same edge case to higher levels; 5, 25 and 125
        // do it for pages of 4 cells.
        size_t rows;
        size_t dataSize;
    } cases[] = {{0, 12},   {1, 12},     {36, 12},  {37, 12},   {38, 12},   {111, 12}, {1369, 12},
                 {50653, 12}, {5, 300},  {25, 1500}, {125, 236 - 4}, {400, 30}, {3000, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.dataSize) + " bytes");
        std::vector<Tree> trees(3);
        trees[0].root = 2;
        AddMasterRow(trees[0].entries, 1, "table", "t", "t", "3", "create table t(a)");
        trees[1].root = 3;
        trees[2].root = 4;
        for (size_t i = 0; i < c.rows; ++i) {
            std::string data(c.dataSize, char('a' + i % 26));
            // The fill letter repeats every 26 rows and this byte every 256, so neighbouring rows
            // differ and swapped data is noticed. It needs a dataSize of at least 1.
            data[0] = char(i);
            trees[1].entries.Add(RowKey(int32_t(i * 7) - 1000), data);
            // Keys with 1 to 300 leading letters, so cells of very different sizes share pages.
            // The count starts again every 300 rows, so these keys are not added in order and need
            // the Sort below.
            trees[2].entries.Add(std::string(1 + i % 300, 'k') + RowKey(int32_t(i)));
        }
        trees[2].entries.Sort();
        ExpectTreesReadBack(Build(trees), trees);
    }
}

TEST(V2BtreeWriter, RootsStayWhereTheyAreAndTheRestHasNoGaps)
{
    // A root of 0 asks for a page. Pages 2 and 5 are taken, so the three zeros get the lowest free
    // ones in turn: 3, 4 and 6.
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 5, 4, 6}), v2::AssignRootPages({2, 0, 5, 0, 0}));

    // Roots far apart: other pages fill the gaps first, and what no tree needs goes on
    // the free list (three trunks for the last), so every page is used exactly once.
    const struct {
        // Page 1, sqlite_master and the far root take one page each, and the tree at page 3 takes
        // twelve, 15 in all. A root at 9 fits among them; a root at 40 leaves 40 - 15 = 25 pages
        // for the free list, and one at 600 leaves 585.
        uint32_t farRoot;
        size_t pages;
    } cases[] = {{9, 15}, {40, 40}, {600, 600}};
    for (const auto& c : cases) {
        const uint32_t farRoot = c.farRoot;
        SCOPED_TRACE(farRoot);
        std::vector<Tree> trees(3);
        trees[0].root = 2;
        trees[1].root = 3;
        trees[2].root = farRoot;
        for (int32_t rowid = 1; rowid <= 200; ++rowid)
            trees[1].entries.Add(RowKey(rowid), std::string(40, 'r'));
        const std::vector<uint8_t> image = Build(trees);
        EXPECT_EQ(c.pages, image.size() / v2::kPageSize);
        ExpectTreesReadBack(image, trees);
    }
}

TEST(V2BtreeWriter, RefusesTreesThatCannotMakeAValidFile)
{
    // The writer does not sort or drop anything itself. Equal neighbours are refused just like
    // falling keys, so each key must be greater than the one before it.
    v2::BtreeEntries ordered, duplicate, unordered;
    ordered.Add(RowKey(1));
    duplicate.Add(RowKey(1));
    duplicate.Add(RowKey(1));
    unordered.Add(RowKey(2));
    unordered.Add(RowKey(1));
    const struct {
        std::vector<v2::BtreeSource> trees;
        const char* error;
    } cases[] = {
        {{{2, &ordered}, {3, &duplicate}}, "cannot write the b-tree at page 3: its keys are not distinct and in order"},
        {{{2, &unordered}}, "cannot write the b-tree at page 2: its keys are not distinct and in order"},
        {{{2, &ordered}, {2, &ordered}}, "cannot write the file: two b-trees share a root page"},
        {{{3, &ordered}}, "cannot write the file: sqlite_master must be at page 2"},
        {{{2, &ordered}, {1, &ordered}}, "cannot write the b-tree at page 1: no such root page"},
    };
    for (const auto& c : cases) {
        v2::ImageContents contents;
        contents.trees = c.trees;
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(v2::BuildFileImage(contents, image, error));
        // The message names the root page of the tree at fault: in the first case that is page 3,
        // although the tree at page 2 is fine.
        EXPECT_EQ(c.error, error);
    }
}

TEST(V2BtreeWriter, EngineFilesRebuiltFromTheirEntries)
{
    // Every tree of the engine's files, written anew at the same roots with the same
    // page 1 values: the same entries read back, and a file without a stray page.
    for (const char* name : {"indexes.db", "big.db", "overflow.db", "record-sizes.db", "many-tables.db", "freelist.db"}) {
        SCOPED_TRACE(name);
        v2test::ImageCheck original(ReadFile(FixturePath(name)), false);
        std::vector<Tree> trees(1);
        trees[0].root = 2;
        for (const v2test::TreeEntry& row : original.ReadTree(2)) {
            trees[0].entries.Add(row.key, row.data);
            // Field 3 is the root page as text, with its ending zero byte still attached.
            const std::string root = v2test::RecordFields(row.data)[3];
            // A view or trigger has no tree and stores the root 0. The length 2 takes in the zero
            // byte that ends the field; compared with a bare "0" the test would never match.
            // std::stoul stops at that byte by itself.
            if (root != std::string("0", 2)) {
                trees.emplace_back();
                trees.back().root = uint32_t(std::stoul(root));
            }
        }
        for (size_t i = 1; i < trees.size(); ++i)
            for (const v2test::TreeEntry& entry : original.ReadTree(trees[i].root))
                trees[i].entries.Add(entry.key, entry.data);
        // Stops here if the engine's file could not be read without problems, since the comparison
        // would then prove nothing about the writer.
        ASSERT_EQ("", original.Problems());
        std::vector<int32_t> meta;
        for (int i = 0; i < v2::kMetaCount; ++i)
            meta.push_back(original.Meta(i));
        const std::vector<uint8_t> image = Build(trees, meta, original.Order());
        ExpectTreesReadBack(image, trees);
        // Nine four-byte values from byte 60 of page 1 on, compared as raw bytes, so the byte
        // order has to be kept too.
        EXPECT_EQ(0, std::memcmp(image.data() + 60, original.Page(1) + 60, 36));
        // Only an upper bound: the rebuilt file may be smaller, because free pages of the engine's
        // file are not carried over.
        EXPECT_LE(image.size(), ReadFile(FixturePath(name)).size());
    }
}
