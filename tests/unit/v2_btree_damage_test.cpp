/*
 * Damages version-2 database files on purpose and checks that the b-tree code answers with an
 * error instead of crashing, looping or writing. A sound file image is built once in a string,
 * small helpers find and overwrite links in it by page and offset, and the result is written to
 * disk and opened through a pager. Exercise then scans, searches and edits the tree, while
 * ExpectInsertStoppedByDamage tries one insert and checks that the file stays the same. Chosen
 * kinds of damage come first, then broken free lists, then random bit flips.
 */
#include <gtest/gtest.h>

#include "db/v2/image/btree_entries.h"
#include "db/v2/image/btree_writer.h"
#include "db/v2/pages/format.h"
#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/btree_edit.h"
#include "test_support.h"
#include "v2_paged_support.h"

#include <functional>
#include <random>

namespace {

// Page 2 holds the empty master tree, so the tree under test has its root on page 3.
constexpr uint32_t kRoot = 3;
constexpr int kEntries = 1500;
// An array and not a pointer, so that sizeof minus 1 gives the length of the text. The tests
// compare only this beginning, since a message may go on after it.
const char kMalformed[] = "database disk image is malformed";

// A tree of four levels at page 3 whose entries with a rowid divisible by 7 have data on
// overflow pages; the first entry's data takes three.
std::string DamageableFile()
{
    v2::BtreeEntries master, tree;
    // Rowid 1 gets 3000 bytes, 7, 14, 21 and so on get 1500, and the others 150. Rowid 1 is the
    // first cell of the leftmost leaf, which is where the overflow cases below look for a chain.
    for (int32_t rowid = 1; rowid <= kEntries; ++rowid)
        tree.Add(RowKey(rowid), std::string(rowid == 1 ? 3000 : rowid % 7 == 0 ? 1500 : 150, char('a' + rowid % 26)));
    v2::ImageContents contents;
    contents.meta[1] = v2::kFileFormat;
    contents.trees = {{2, &master}, {kRoot, &tree}};
    std::vector<uint8_t> image;
    std::string error;
    // ASSERT_TRUE cannot be used here, as it returns without a value and this function returns a
    // string.
    EXPECT_TRUE(v2::BuildFileImage(contents, image, error)) << error;
    return std::string(image.begin(), image.end());
}

// Pages are numbered from 1, so with 1024-byte pages page 3 starts at byte 2048. The pointer leads
// into the string and is good only until the string is resized.
uint8_t* At(std::string& file, uint32_t page, size_t offset)
{
    return reinterpret_cast<uint8_t*>(&file[(page - 1) * v2::kPageSize + offset]);
}

uint32_t Get32(std::string& file, uint32_t page, size_t offset)
{
    return v2::Get32(At(file, page, offset), v2::ByteOrder::Little);
}

void Put32(std::string& file, uint32_t page, size_t offset, uint32_t value)
{
    v2::Put32(At(file, page, offset), value, v2::ByteOrder::Little);
}

uint16_t FirstCell(std::string& file, uint32_t page)
{
    // Bytes 4 and 5 of a page hold the offset of its first cell.
    return v2::Get16(At(file, page, 4), v2::ByteOrder::Little);
}

uint16_t NextCell(std::string& file, uint32_t page, uint16_t cell)
{
    // The cells of a page form a linked list in key order, and bytes 6 and 7 of a cell hold the
    // offset of the next one.
    return v2::Get16(At(file, page, cell + 6), v2::ByteOrder::Little);
}

// The leftmost page of each level: kRoot, then down the first cells' left children.
std::vector<uint32_t> LeftEdge(std::string& file)
{
    // A page whose first four bytes are 0 has no children and ends the walk; otherwise the first
    // four bytes of its first cell name the left child. The walk has no limit of its own, so the
    // file must still be sound when it is called. For this tree it gives four pages, with the root
    // at index 0 and the leaf last.
    std::vector<uint32_t> pages{kRoot};
    while (Get32(file, pages.back(), 0) != 0)
        pages.push_back(Get32(file, pages.back(), FirstCell(file, pages.back())));
    return pages;
}

// Reads, searches and edits the tree in every way, all bounded: a step past what the
// tree can hold means a loop. Every error must be one of damage. Returns the scan's.
std::string Exercise(const std::string& path, bool editsMayFail = true)
{
    PagedFile opened(path, 16);
    v2::Pager& pager = opened.pager;
    std::string scanError, error, key, data;
    v2::BtreeCursor cursor(pager, kRoot);
    int steps = 0;
    if (cursor.First(scanError)) {
        while (!cursor.Eof() && scanError.empty()) {
            // A sound tree takes 1500 steps, so 6000 leaves room for damage that makes some
            // entries appear twice but still catches a loop.
            if (++steps > 4 * kEntries) {
                ADD_FAILURE() << "the scan does not end";
                break;
            }
            // Reading the data as well as the key makes the scan follow the overflow chains, not
            // just the tree pages.
            if (!cursor.Key(key, scanError) || !cursor.Data(data, scanError))
                break;
            cursor.Next(scanError);
        }
    }
    // A call may fail only with the damage message, and for the sound file it may not fail at all.
    auto expectDamage = [&](bool done, const std::string& what) {
        if (!done) {
            EXPECT_EQ(kMalformed, error.substr(0, sizeof kMalformed - 1)) << what << ": " << error;
            EXPECT_TRUE(editsMayFail) << what << ": " << error;
        }
    };
    // 0 and 5000 lie below and above the stored rowids, so the search is also led to both edges of
    // the tree.
    for (int32_t rowid : {0, 1, 700, 1499, 5000}) {
        bool exact = false;
        expectDamage(cursor.Seek(RowKey(rowid), exact, error), "seek");
    }
    pager.Begin();
    // These rowids are larger than those stored, so the new entries collect at the right end.
    // 10000 % 400 is 0, so the data grows from 0 to 59 bytes.
    for (int32_t rowid = 10000; rowid < 10060; ++rowid)
        expectDamage(v2::BtreeInsert(pager, kRoot, RowKey(rowid), std::string(size_t(rowid % 400), 'n'), error),
                     "insert");
    // Takes one entry out and writes 2000 bytes to the next rowid, so pages are both freed and
    // needed. For 1500 the next rowid, 1501, is not in the tree, which makes it a new entry.
    for (int32_t rowid : {1, 7, 500, 1001, 1500}) {
        bool found = false;
        expectDamage(v2::BtreeDelete(pager, kRoot, RowKey(rowid), found, error), "delete");
        expectDamage(v2::BtreeInsert(pager, kRoot, RowKey(rowid + 1), std::string(2000, 'r'), error), "replace");
    }
    expectDamage(v2::BtreeClear(pager, kRoot, error), "clear");
    // Undoes the edits so that the drop below starts from the tree as the file has it, not from a
    // cleared one.
    pager.Rollback();
    pager.Begin();
    expectDamage(v2::BtreeDrop(pager, kRoot, error), "drop");
    pager.Rollback();
    if (!scanError.empty()) {
        EXPECT_EQ(kMalformed, scanError.substr(0, sizeof kMalformed - 1)) << scanError;
    }
    return scanError;
}

} // namespace

TEST(V2BtreeDamage, EveryKindOfDamageIsReportedAsSuch)
{
    const std::string sound = DamageableFile();
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, sound);
    // The sound file has to pass without a single error first; otherwise the errors below could
    // not be put down to the damage.
    ASSERT_EQ("", Exercise(path, false));

    using Damage = std::function<void(std::string&)>;
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"a child points back to the root", [](std::string& f) { Put32(f, LeftEdge(f)[1], 0, kRoot); }},
        {"a child points to its own page", [](std::string& f) { const uint32_t p = LeftEdge(f)[2]; Put32(f, p, 0, p); }},
        {"a child beyond the end of the file", [](std::string& f) { Put32(f, kRoot, 0, uint32_t(f.size() / 1024 + 5)); }},
        {"a child is page 1", [](std::string& f) { Put32(f, LeftEdge(f)[1], 0, 1); }},
        {"two children share a subtree",
         [](std::string& f) {
             // The root's first cell gets the left child of its second cell, so that subtree is
             // reached twice and the first one not at all.
             const uint16_t first = FirstCell(f, kRoot);
             Put32(f, kRoot, first, Get32(f, kRoot, NextCell(f, kRoot, first)));
         }},
        {"a leaf where an interior page belongs",
         [](std::string& f) { const std::vector<uint32_t> edge = LeftEdge(f); Put32(f, edge[1], 0, edge.back()); }},
        {"cells in a loop", [](std::string& f) {
             const uint32_t leaf = LeftEdge(f).back();
             // The first cell names itself as the next one.
             v2::Put16(At(f, leaf, FirstCell(f, leaf) + 6), FirstCell(f, leaf), v2::ByteOrder::Little);
         }},
        {"a cell past the end of its page",
         [](std::string& f) { const uint32_t leaf = LeftEdge(f).back(); v2::Put16(At(f, leaf, 4), 1012, v2::ByteOrder::Little); }},
        {"free space that does not add up",
         [](std::string& f) {
             const uint32_t leaf = LeftEdge(f).back();
             // Bytes 6 and 7 of a page lead to its first free block, which starts with its own
             // size. Making that 4 smaller leaves 4 bytes of the page belonging to neither a cell
             // nor free space.
             const uint16_t block = v2::Get16(At(f, leaf, 6), v2::ByteOrder::Little);
             v2::Put16(At(f, leaf, block), uint16_t(v2::Get16(At(f, leaf, block), v2::ByteOrder::Little) - 4),
                       v2::ByteOrder::Little);
         }},
        {"an interior page without cells",
         [](std::string& f) {
             const uint32_t page = LeftEdge(f)[1];
             // The header is rewritten to agree with itself: no first cell, and one free block at
             // offset 8 with 1016 bytes, which fills the page to 1024. Only the lack of cells on
             // an interior page is left to be noticed.
             v2::Put16(At(f, page, 4), 0, v2::ByteOrder::Little);
             v2::Put16(At(f, page, 6), 8, v2::ByteOrder::Little);
             v2::Put16(At(f, page, 8), 1016, v2::ByteOrder::Little);
             v2::Put16(At(f, page, 10), 0, v2::ByteOrder::Little);
         }},
        {"keys out of order on a page",
         [](std::string& f) {
             const uint32_t leaf = LeftEdge(f).back();
             const uint16_t second = NextCell(f, leaf, FirstCell(f, leaf));
             *At(f, leaf, second + 12) = 0;  // the second key's first byte: now below the first's
         }},
        {"an overflow chain in a loop",
         [](std::string& f) {
             const uint32_t leaf = LeftEdge(f).back();
             // The number of the entry's first overflow page stands 248 bytes into its cell. That
             // page begins with the number of the next one, which is now its own.
             const uint32_t overflow = Get32(f, leaf, FirstCell(f, leaf) + 248);
             Put32(f, overflow, 0, overflow);
         }},
        {"an overflow chain that ends early",
         [](std::string& f) {
             const uint32_t leaf = LeftEdge(f).back();
             // A next page of 0 ends the chain after the first of three pages, while the cell
             // still promises 3000 bytes.
             Put32(f, Get32(f, leaf, FirstCell(f, leaf) + 248), 0, 0);
         }},
        {"an overflow chain through page 1",
         [](std::string& f) { const uint32_t leaf = LeftEdge(f).back(); Put32(f, leaf, FirstCell(f, leaf) + 248, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so the damages do not add up.
        std::string damaged = sound;
        c.damage(damaged);
        // Makes sure the case really changed a byte; without a change, the missing error would be
        // blamed on the tree code.
        ASSERT_NE(sound, damaged);
        WriteFile(path, damaged);
        // The returned error is the scan's, so reading alone has to notice the damage, whatever
        // the edits report.
        EXPECT_NE("", Exercise(path));
    }
}

namespace {

// An insert of a row with overflow pages into the damaged file fails as damage, and
// changes nothing: a commit after it writes nothing.
void ExpectInsertStoppedByDamage(const std::string& file, int32_t rowid)
{
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, file);
    PagedFile opened(path);
    v2::Pager& pager = opened.pager;
    std::string error;
    pager.Begin();
    // 5000 bytes do not fit on one page, so the insert has to ask for overflow pages and thereby
    // comes upon the free list.
    ASSERT_FALSE(v2::BtreeInsert(pager, kRoot, RowKey(rowid), std::string(5000, 'x'), error));
    EXPECT_EQ(kMalformed, error.substr(0, sizeof kMalformed - 1)) << error;
    // The commit itself succeeds. With 0 bytes written and the file unchanged, it shows that the
    // failed insert left no half-made pages behind in the transaction.
    ASSERT_TRUE(pager.Commit(error)) << error;
    EXPECT_EQ(0u, pager.LastCommit().bytesWritten);
    EXPECT_EQ(file, ReadFile(path));
}

} // namespace

TEST(V2BtreeDamage, ADamagedFreeListStopsEditsThatNeedPages)
{
    const struct {
        const char* what;
        uint32_t offset, value;
    } cases[] = {
        {"first trunk beyond the end", v2::kFreeListOffset, 100000},
        {"first trunk is page 2", v2::kFreeListOffset, 2},
        {"a trunk without a count", v2::kFreeCountOffset, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = DamageableFile();
        Put32(file, 1, v2::kFreeListOffset, 10);  // page 10 stands in for a trunk
        Put32(file, 1, v2::kFreeCountOffset, 1);
        // Has to come last: it overwrites one of the two values just set, so each case has a
        // single fault in a list that otherwise starts at page 10 and counts one page.
        Put32(file, 1, c.offset, c.value);
        ExpectInsertStoppedByDamage(file, 900);
    }
}

// A free list that lists the leaf an insert goes into: the overflow pages the new cell
// takes would overwrite the leaf it is put into. The edit stops at the damage instead.
TEST(V2BtreeDamage, AFreeListListingThePageEditedStopsTheEdit)
{
    // Rowid 0 sorts before the others and rowid 1 is the first entry, so both inserts end up in
    // the leftmost leaf, the one listed as free below.
    for (const int32_t rowid : {0, 1}) {
        SCOPED_TRACE(rowid == 0 ? "a new entry" : "an entry replaced");
        std::string file = DamageableFile();
        const uint32_t leaf = LeftEdge(file).back();
        const uint32_t trunk = uint32_t(file.size() / v2::kPageSize);  // the last page stands in for a trunk
        Put32(file, 1, v2::kFreeListOffset, trunk);
        // The count covers the trunk itself and the one page it lists.
        Put32(file, 1, v2::kFreeCountOffset, 2);
        Put32(file, trunk, 0, 0);      // no next trunk
        Put32(file, trunk, 4, 1);      // one page listed:
        Put32(file, trunk, 8, leaf);   // the leaf in use
        ExpectInsertStoppedByDamage(file, rowid);
    }
}

TEST(V2BtreeDamage, RandomlyDamagedPagesNeverCrashOrLoop)
{
    const std::string sound = DamageableFile();
    const uint32_t pages = uint32_t(sound.size() / v2::kPageSize);
    // A fixed seed gives the same damage on every run, so a failing round can be repeated from its
    // number in the trace.
    std::mt19937 random(2024);
    ScratchDir dir;
    const std::string path = dir.File("db");
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = sound;
        const int hits = 1 + int(random() % 12);
        for (int i = 0; i < hits; ++i) {
            // Headers, cell headers and links more often than payload bytes.
            const uint32_t page = 2 + uint32_t(random() % (pages - 1));
            // About half of the hits go to the first 16 bytes of a page, the rest anywhere on it.
            // Page 1 is never hit, because the page number starts at 2.
            const size_t offset = random() % 2 ? random() % 16 : random() % v2::kPageSize;
            *At(damaged, page, offset) ^= uint8_t(1u << (random() % 8));
        }
        WriteFile(path, damaged);
        // The returned error is not looked at, since a flipped bit in an entry's data can go
        // unnoticed. What counts are the checks inside Exercise: the scan ends, and an error is
        // one of damage.
        Exercise(path);
    }
}
