/*
 * Checks the B-tree editing functions against in-memory models, through a pager and on real files
 * in scratch directories. A typical test writes an image, opens a pager, makes edits between Begin
 * and Commit, mirrors each edit in a TreeModel, then has CheckFile read the committed file back
 * and compares what it stored with the model. Tests that need a large tree start from an image
 * built whole; the others grow theirs by inserts. Besides contents, the tests bound the cost of an
 * edit: pages read, written, journaled, cached, filled and freed. Random input comes from
 * generators with fixed seeds.
 */
#include <gtest/gtest.h>

#include "db/v2/image/btree_entries.h"
#include "db/v2/image/btree_writer.h"
#include "db/v2/image/database_reader.h"
#include "db/v2/pages/format.h"
#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/btree/right_edge.h"
#include "test_support.h"
#include "v2_paged_support.h"
#include "v2_test_image.h"

#include <algorithm>
#include <random>

namespace {

using v2::kMasterRoot;

// Draws size bytes from the caller's generator and so moves it on. Adding or removing a draw
// anywhere changes every later key, datum and choice of that test.
std::string RandomBytes(std::mt19937& random, size_t size)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() % 7 == 0 ? 0 : random() % 256);  // zeros now and then: keys may hold any byte
    return bytes;
}

// Keys of every kind a tree holds: 4-byte row keys, short and long index keys, and keys
// that alone spill onto overflow pages.
std::string RandomKey(std::mt19937& random)
{
    // Five of the eight outcomes give a 4-byte key, so such keys dominate. The ranges are 1 to 12,
    // 200 to 299 and 1000 to 3499 bytes; no key comes out empty.
    switch (random() % 8) {
    case 0: return RandomBytes(random, 1 + random() % 12);
    case 1: return RandomBytes(random, 200 + random() % 100);
    case 2: return RandomBytes(random, 1000 + random() % 2500);
    default: return RandomBytes(random, 4);
    }
}

std::string RandomData(std::mt19937& random)
{
    switch (random() % 10) {
    // Empty data is a value of its own: the entry then consists of its key alone and must still be
    // found, scanned and deleted like the others.
    case 0: return "";
    // With a 4-byte key the payload runs from 224 to 253 bytes, so some entries just fit in their
    // cell and others spill by a few bytes.
    case 1: return RandomBytes(random, 220 + random() % 30);  // around the 236 bytes a cell holds
    case 2: return RandomBytes(random, 1000 + random() % 6000);
    default: return RandomBytes(random, random() % 120);
    }
}

// The model must not be empty, or the modulo divides by zero. The reference points into the model,
// so the callers copy the key before they erase its entry.
const std::string& AnyKey(std::mt19937& random, const TreeModel& model)
{
    auto it = model.begin();
    std::advance(it, long(random() % model.size()));
    return it->first;
}

// The bytes of a file whose tree at page 3 holds the entries, built whole by the image builder.
std::string BuiltFile(const TreeModel& model)
{
    // The master tree stays empty: the tests address the other tree by its page number, 3, and
    // never by a name.
    v2::BtreeEntries master, tree;
    // The model hands over its entries in key order, so the builder gets them sorted.
    for (const auto& [key, data] : model)
        tree.Add(key, data);
    v2::ImageContents contents;
    contents.meta[1] = v2::kFileFormat;
    contents.trees = {{kMasterRoot, &master}, {3, &tree}};
    std::vector<uint8_t> image;
    std::string error;
    // EXPECT, since gtest's ASSERT macros return without a value and so can't be used in a
    // function that returns a string.
    EXPECT_TRUE(v2::BuildFileImage(contents, image, error)) << error;
    return std::string(image.begin(), image.end());
}

uint32_t FreePages(const std::string& file)
{
    // The count is read as little-endian whatever the file says, so this is only for files made in
    // that order.
    return v2::Get32(reinterpret_cast<const uint8_t*>(file.data()) + v2::kFreeCountOffset, v2::ByteOrder::Little);
}

// How full the pages of the only tree of a file are, overflow pages left out.
double Fill(const std::string& file, const TreeModel& model)
{
    // Nothing here looks at the tree itself: the space its cells need is worked out from the
    // model, and the pages it uses from the size of the file. The model must therefore match what
    // is committed in the file.
    size_t overflowPages = 0;
    double cellBytes = 0;
    for (const auto& [key, data] : model) {
        const size_t payload = key.size() + data.size();
        const bool spills = payload > v2::kMaxLocalPayload;
        // Only what goes beyond the local payload is stored outside the cell, and a partly used
        // last page counts as a whole one, hence the rounding up.
        overflowPages += spills ? (payload - v2::kMaxLocalPayload + v2::kOverflowDataSize - 1) / v2::kOverflowDataSize : 0;
        // A payload that fits is padded to a multiple of 4: a 4-byte key with 30 bytes of data
        // takes 36 bytes after the cell header. One that spills takes the full local part and 4
        // bytes more.
        cellBytes += double(v2::kCellHeaderSize + (spills ? v2::kMaxLocalPayload + 4 : (payload + 3) & ~size_t(3)));
    }
    // The 2 pages taken off are the file's first page and the root of the empty master tree. A
    // second tree in the file would be counted as part of this one and spoil the result.
    const size_t treePages = file.size() / v2::kPageSize - 2 - FreePages(file) - overflowPages;
    return cellBytes / (double(treePages) * double(v2::kPageSize - v2::kPageHeaderSize));
}

// One configuration of the random test: the byte order of the file, how many pages the cache may
// hold, and how many transactions to run. The text only labels failures.
struct EditCase {
    const char* what;
    v2::ByteOrder order;
    size_t cacheCapacity;
    int rounds;
};

} // namespace

TEST(V2BtreeEdit, RandomEditsMatchAModelAfterEveryCommitAndReopen)
{
    const EditCase cases[] = {
        {"little-endian, small cache", v2::ByteOrder::Little, 8, 40},
        {"big-endian", v2::ByteOrder::Big, v2::Pager::kDefaultCapacity, 25},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.File("db");
        WriteFile(path, MakeTestImage({}, c.order));
        // Seeded anew for each case, so a case gives the same edits whether or not the one before
        // it ran to its end.
        std::mt19937 random(1234);
        std::vector<uint32_t> roots = {kMasterRoot};
        // Index 0 stands for the master tree and stays empty, so that models, roots and the result
        // of CheckFile share their indexes. The two trees under test are 1 and 2.
        std::vector<TreeModel> models(3);
        {
            PagedFile opened(path, c.cacheCapacity);
            std::string error;
            opened.pager.Begin();
            for (int t = 1; t < 3; ++t) {
                uint32_t root = 0;
                ASSERT_TRUE(v2::BtreeCreate(opened.pager, root, error)) << error;
                roots.push_back(root);
            }
            ASSERT_TRUE(opened.pager.Commit(error)) << error;
        }
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // Taken before the pager opens the file, to compare with after a rollback.
            const std::string before = ReadFile(path);
            PagedFile opened(path, c.cacheCapacity);
            v2::Pager& pager = opened.pager;
            std::string error;
            // Edits go to this copy. It replaces models only after a commit, so a rolled back
            // round leaves models describing what the file still holds.
            std::vector<TreeModel> changed = models;
            pager.Begin();
            // A statement that is rolled back: its edits must vanish, the others stay.
            int statement = 0;
            std::vector<TreeModel> atStatement;
            const int edits = 20 + int(random() % 60);
            for (int e = 0; e < edits; ++e) {
                // With at least 20 edits the savepoint is always set before the rollback point is
                // reached: for 20 edits at 10 and 15. When the coin says no, the savepoint stays
                // open and the commit or rollback of the whole transaction ends it.
                if (e == edits / 2) {
                    statement = pager.Savepoint();
                    atStatement = changed;
                }
                if (e == edits * 3 / 4 && random() % 2) {
                    pager.RollbackTo(statement);
                    pager.Release(statement);
                    // The model goes back together with the pager. Both trees are restored, as the
                    // statement may have changed either.
                    changed = atStatement;
                }
                const size_t t = 1 + random() % 2;
                TreeModel& model = changed[t];
                // Growing more than shrinking over the rounds, with stretches of deletes.
                const int action = int(random() % 10);
                if (action < 5 || model.empty()) {
                    const std::string key = RandomKey(random), data = RandomData(random);
                    if (key.empty() && data.empty())
                        continue;
                    ASSERT_TRUE(v2::BtreeInsert(pager, roots[t], key, data, error)) << error;
                    model[key] = data;
                } else if (action < 7) {
                    const std::string key = AnyKey(random, model), data = RandomData(random);
                    ASSERT_TRUE(v2::BtreeInsert(pager, roots[t], key, data, error)) << error;
                    model[key] = data;
                } else {
                    const std::string key = action == 9 ? RandomKey(random) : AnyKey(random, model);
                    bool found = false;
                    ASSERT_TRUE(v2::BtreeDelete(pager, roots[t], key, found, error)) << error;
                    // The erase inside the check is also what updates the model, so it has to stay
                    // even if the check goes. It tells whether the key was there, which
                    // BtreeDelete must report the same way; a missing key is no error.
                    EXPECT_EQ(model.erase(key) == 1, found);
                }
            }
            for (size_t t = 1; t < 3; ++t) {
                // This comparison comes before the commit, so it sees the pager's own view with
                // the changes not yet in the file. The one after the commit goes by the file.
                ASSERT_EQ(changed[t], Scan(pager, roots[t]));
                // Searches land where the model says: on the key, or on the next one.
                v2::BtreeCursor cursor(pager, roots[t]);
                std::string key;
                for (int s = 0; s < 10 && !changed[t].empty(); ++s) {
                    // Odd turns seek a key that exists and must be hit exactly; even turns mostly
                    // seek one that doesn't, and so test landing on the next entry or past the
                    // end.
                    const std::string sought = s % 2 ? AnyKey(random, changed[t]) : RandomKey(random);
                    const auto expected = changed[t].lower_bound(sought);
                    bool exact = false;
                    ASSERT_TRUE(cursor.Seek(sought, exact, error)) << error;
                    ASSERT_EQ(expected == changed[t].end(), cursor.Eof());
                    if (expected != changed[t].end()) {
                        ASSERT_TRUE(cursor.Key(key, error)) << error;
                        EXPECT_EQ(expected->first, key);
                        EXPECT_EQ(expected->first == sought, exact);
                    }
                }
                // Backwards from the last entry: every key, in reverse order.
                ASSERT_TRUE(cursor.Last(error)) << error;
                for (auto expected = changed[t].rbegin(); expected != changed[t].rend(); ++expected) {
                    ASSERT_FALSE(cursor.Eof());
                    ASSERT_TRUE(cursor.Key(key, error)) << error;
                    ASSERT_EQ(expected->first, key);
                    ASSERT_TRUE(cursor.Prev(error)) << error;
                }
                EXPECT_TRUE(cursor.Eof());
            }
            // Every fifth round is thrown away and the file must be the same byte for byte, even
            // where the small cache had to make room during the edits.
            if (round % 5 == 4) {
                pager.Rollback();
                ASSERT_EQ(before, ReadFile(path));
                continue;
            }
            ASSERT_TRUE(pager.Commit(error)) << error;
            models = changed;
            // CheckFile returns an empty string when it finds nothing wrong, and fills in one
            // model for each root, in the order of roots.
            std::vector<TreeModel> stored;
            ASSERT_EQ("", CheckFile(path, roots, &stored));
            for (size_t t = 1; t < 3; ++t)
                ASSERT_EQ(models[t], stored[t]);
        }
        PagedFile reopened(path, c.cacheCapacity);
        for (size_t t = 1; t < 3; ++t)
            EXPECT_EQ(models[t], Scan(reopened.pager, roots[t]));
    }
}

TEST(V2BtreeEdit, AOneEntryChangeInALargeTreeTouchesAFewPages)
{
    TreeModel model;
    // The keys are even, 2 to 120000, which leaves the odd ones free for new entries such as
    // 30001. The one odd key built in, 50001, has data long enough to need overflow pages.
    for (int32_t rowid = 1; rowid <= 60000; ++rowid)
        model[RowKey(rowid * 2)] = "row " + std::to_string(rowid) + std::string(size_t(rowid % 50), '.');
    model[RowKey(50001)] = std::string(6000, 'b');
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, BuiltFile(model));

    const struct {
        const char* what;
        std::string key, data;  // no data: delete
        bool remove;
        size_t maxPages;
    } cases[] = {
        // What fits where the entry is changes its page alone, as in the 2.8 engine.
        {"same size", RowKey(40000), "changed!" + model[RowKey(40000)].substr(8), false, 1},
        {"smaller", RowKey(40002), "s", false, 1},
        {"one byte deep in a large entry", RowKey(50001), std::string(3000, 'b') + "c" + std::string(2999, 'b'), false, 1},
        // The builder fills every level full: the leaf splits, and each level above it.
        {"larger", RowKey(40000), std::string(200, 'x'), false, 8},
        {"new in the middle", RowKey(30001), "new row", false, 8},
        {"new at the end", RowKey(200001), "last row", false, 4},
        {"delete", RowKey(20000), "", true, 1},
        {"delete a large entry", RowKey(50001), "", true, 6},
    };
    // The cases build on each other: each one edits the file the previous one committed, and the
    // model carries all changes so far. Their order matters, as the page limits depend on how full
    // the pages are by then.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pager for each case starts with nothing cached, so the pages read are those this
        // one edit needs.
        PagedFile opened(path);
        v2::Pager& pager = opened.pager;
        std::string error;
        pager.Begin();
        bool found = false;
        ASSERT_TRUE(c.remove ? v2::BtreeDelete(pager, 3, c.key, found, error)
                             : v2::BtreeInsert(pager, 3, c.key, c.data, error))
            << error;
        // A search reads its way down, not the tree.
        EXPECT_LE(pager.PagesRead(), 12u);
        ASSERT_TRUE(pager.Commit(error)) << error;
        if (c.remove)
            model.erase(c.key);
        else
            model[c.key] = c.data;
        EXPECT_LE(pager.LastCommit().bytesWritten, c.maxPages * v2::kPageSize);
        // The limit allows one journal record for each page that may change, on top of the
        // journal's fixed part.
        EXPECT_LE(pager.LastCommit().bytesJournaled, v2::kJournalHeaderSize + 4 + c.maxPages * v2::kJournalRecordSize);
        std::vector<TreeModel> stored;
        ASSERT_EQ("", CheckFile(path, {kMasterRoot, 3}, &stored));
        ASSERT_EQ(model, stored[1]);
    }
}

// Edits that set no savepoint (an entry replaced where it is, a new one that fits its
// leaf) still bound the changed pages kept in memory: beyond the cache they go into the
// file early, and the commit makes the tree what the edits say.
TEST(V2BtreeEdit, EditsWithoutASavepointMakeRoomInTheCache)
{
    TreeModel model;
    for (int32_t rowid = 1; rowid <= 20000; ++rowid)
        model[RowKey(rowid * 2)] = "row " + std::to_string(rowid) + std::string(size_t(rowid % 50), '.');
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, BuiltFile(model));
    // Far fewer pages than the edits change, so the pager can't just keep them all until the
    // commit.
    const size_t capacity = 16;
    PagedFile opened(path, capacity);
    v2::Pager& pager = opened.pager;
    std::string error;
    pager.Begin();
    for (int32_t rowid = 1; rowid <= 20000; rowid += 3) {
        const std::string key = RowKey(rowid * 2);
        v2::BtreeCursor cursor(pager, 3);
        bool exact = false;
        v2::EntryPlace place;
        // Place only makes sense on an entry that was found, so exact is tested first. Handing the
        // place to BtreeInsert tells it where the entry is, and the cursor is made anew for each
        // key.
        ASSERT_TRUE(cursor.Seek(key, exact, error) && exact && cursor.Place(place, error)) << error;
        // A reference, so changing the first letter updates the model as well. The length stays
        // the same ("row 1" becomes "Row 1"), which lets the entry be replaced where it is.
        std::string& data = model[key];
        data[0] = 'R';
        ASSERT_TRUE(v2::BtreeInsert(pager, 3, key, data, error, &place)) << error;
        // Checked after each edit, not just at the end: with a capacity of 16, never more than 64
        // pages in memory.
        ASSERT_LE(pager.CachedPages(), 4 * capacity);
    }
    // Shows that the limit was kept by writing pages out before the commit, and that the edits
    // really outgrew the cache.
    EXPECT_GT(pager.PagesWrittenEarly(), 0u);
    ASSERT_TRUE(pager.Commit(error)) << error;
    std::vector<TreeModel> stored;
    ASSERT_EQ("", CheckFile(path, {kMasterRoot, 3}, &stored));
    EXPECT_EQ(model, stored[1]);
}

TEST(V2BtreeEdit, PagesStayWellFilled)
{
    // Ascending inserts (the usual rowids) leave pages full, as the whole-file builder
    // does; inserts in any order and deletes leave them at least about half full.
    std::mt19937 random(5);
    std::vector<int32_t> order(4000);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    // The ascending run has to come first, since the shuffle changes the vector for good.
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "random order");
        if (!ascending)
            std::shuffle(order.begin(), order.end(), random);
        ScratchDir dir;
        const std::string path = dir.File("db");
        WriteFile(path, MakeTestImage({}));
        PagedFile opened(path);
        v2::Pager& pager = opened.pager;
        std::string error;
        TreeModel model;
        uint32_t root = 0;
        pager.Begin();
        ASSERT_TRUE(v2::BtreeCreate(pager, root, error)) << error;
        for (int32_t rowid : order) {
            const std::string data(size_t(20 + rowid % 40), 'd');
            ASSERT_TRUE(v2::BtreeInsert(pager, root, RowKey(rowid), data, error)) << error;
            model[RowKey(rowid)] = data;
        }
        ASSERT_TRUE(pager.Commit(error)) << error;
        // Fill reads the file, so it is called only after a commit. Random order gets the lower
        // limit because its splits fall in the middle of the tree and leave both halves with room.
        EXPECT_GE(Fill(ReadFile(path), model), ascending ? 0.85 : 0.6);

        pager.Begin();
        // Deletes two of every three entries: i goes 0, 1, 3, 4, 6, 7 and so on, and never reaches
        // an index with remainder 2. Of 4000 entries 1333 remain, so pages must be merged or freed
        // to keep the fill up.
        for (size_t i = 0; i < order.size(); i += 1 + i % 3) {
            bool found = false;
            ASSERT_TRUE(v2::BtreeDelete(pager, root, RowKey(order[i]), found, error)) << error;
            model.erase(RowKey(order[i]));
        }
        ASSERT_TRUE(pager.Commit(error)) << error;
        EXPECT_GE(Fill(ReadFile(path), model), 0.45);
        std::vector<TreeModel> stored;
        ASSERT_EQ("", CheckFile(path, {kMasterRoot, root}, &stored));
        EXPECT_EQ(model, stored[1]);
    }
}

TEST(V2BtreeEdit, FreedPagesAreUsedBeforeTheFileGrows)
{
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, MakeTestImage({}));
    PagedFile opened(path);
    v2::Pager& pager = opened.pager;
    std::string error;
    // The data sizes run from 300 to 3299 bytes, so each entry spills: row 100 gets 300 + 3700 %
    // 3000 = 1000. The sizes depend on the row alone, so two trees filled with the same count need
    // the same number of pages.
    auto fill = [&](uint32_t root, int entries) {
        for (int32_t rowid = 0; rowid < entries; ++rowid)
            ASSERT_TRUE(v2::BtreeInsert(pager, root, RowKey(rowid), std::string(size_t(300 + rowid * 37 % 3000), 'v'),
                                        error))
                << error;
    };
    uint32_t first = 0, second = 0;
    pager.Begin();
    ASSERT_TRUE(v2::BtreeCreate(pager, first, error) && v2::BtreeCreate(pager, second, error)) << error;
    fill(first, 400);
    ASSERT_TRUE(pager.Commit(error)) << error;
    const size_t full = ReadFile(path).size();

    // Emptied, its pages (overflow pages among them) go on the free list, more than a
    // trunk's worth; filled again, the tree takes them back.
    pager.Begin();
    for (int32_t rowid = 0; rowid < 400; ++rowid) {
        bool found = false;
        ASSERT_TRUE(v2::BtreeDelete(pager, first, RowKey(rowid), found, error) && found) << error;
    }
    ASSERT_TRUE(pager.Commit(error)) << error;
    EXPECT_EQ(full, ReadFile(path).size());
    // The 4 pages still in use are the file's first page, the master root and the roots of the two
    // trees. An emptied tree keeps its root, and the file doesn't shrink.
    EXPECT_EQ(full / v2::kPageSize - 4, FreePages(ReadFile(path)));
    EXPECT_EQ("", CheckFile(path, {kMasterRoot, first, second}));
    pager.Begin();
    // The second tree gets the same entries the first one had, so it uses up the free list
    // exactly: the file keeps its size and no free page is left.
    fill(second, 400);
    ASSERT_TRUE(pager.Commit(error)) << error;
    EXPECT_EQ(full, ReadFile(path).size());
    EXPECT_EQ(0u, FreePages(ReadFile(path)));
    EXPECT_EQ("", CheckFile(path, {kMasterRoot, first, second}));

    // Cleared, the tree keeps only its root; dropped, not even that; a new tree takes a free page.
    pager.Begin();
    ASSERT_TRUE(v2::BtreeClear(pager, second, error)) << error;
    ASSERT_TRUE(pager.Commit(error)) << error;
    EXPECT_EQ(full / v2::kPageSize - 4, FreePages(ReadFile(path)));
    EXPECT_EQ("", CheckFile(path, {kMasterRoot, first, second}));
    EXPECT_TRUE(Scan(pager, second).empty());
    v2::BtreeCursor cleared(pager, second);
    ASSERT_TRUE(cleared.Last(error)) << error;
    EXPECT_TRUE(cleared.Eof());
    pager.Begin();
    uint32_t third = 0;
    ASSERT_TRUE(v2::BtreeDrop(pager, second, error) && v2::BtreeDrop(pager, first, error)
                && v2::BtreeCreate(pager, third, error))
        << error;
    ASSERT_TRUE(pager.Commit(error)) << error;
    // One page less in use than before: two roots went and one came.
    EXPECT_EQ(full / v2::kPageSize - 3, FreePages(ReadFile(path)));
    // Pages count from 1, so this product is where the new root's page ends; it lies within the
    // file as it was.
    EXPECT_LT(third * v2::kPageSize, full);
    EXPECT_EQ("", CheckFile(path, {kMasterRoot, third}));
    EXPECT_FALSE(v2::BtreeDrop(pager, kMasterRoot, error));
}

TEST(V2BtreeEdit, CursorsSeekAndKeepTheirPlaceThroughEdits)
{
    TreeModel model;
    for (int32_t rowid = 10; rowid <= 30000; rowid += 10)
        model[RowKey(rowid)] = std::string(size_t(rowid % 300), 'x');
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, BuiltFile(model));
    // A cache of 8 pages, far fewer than the tree has, so the cursor can't count on its pages
    // staying in memory.
    PagedFile opened(path, 8);
    v2::Pager& pager = opened.pager;
    std::string error, key, data;
    v2::BtreeCursor cursor(pager, 3);

    // Row -5 must sort before row 10, so the key bytes have to keep the order of signed numbers.
    // Row 30000 has empty data, as 30000 % 300 is 0, which also tests a prefix longer than the
    // data.
    const struct {
        int32_t sought, found;  // 0: none after it
        bool exact;
    } seeks[] = {{-5, 10, false}, {10, 10, true}, {15, 20, false}, {12340, 12340, true}, {29995, 30000, false},
                 {30000, 30000, true}, {30001, 0, false}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.sought);
        // Starts as true, so a Seek that forgot to set it would fail on the seeks that land beside
        // their key.
        bool exact = true;
        ASSERT_TRUE(cursor.Seek(RowKey(s.sought), exact, error)) << error;
        EXPECT_EQ(s.exact, exact);
        ASSERT_EQ(s.found == 0, cursor.Eof());
        if (s.found) {
            ASSERT_TRUE(cursor.Key(key, error) && cursor.Data(data, error)) << error;
            EXPECT_EQ(RowKey(s.found), key);
            EXPECT_EQ(model[key], data);
            ASSERT_TRUE(cursor.DataPrefix(5, data, error)) << error;
            EXPECT_EQ(model[key].substr(0, 5), data);
        }
    }

    ASSERT_TRUE(cursor.Last(error) && cursor.Key(key, error)) << error;
    EXPECT_EQ(RowKey(30000), key);
    ASSERT_TRUE(cursor.Next(error)) << error;
    EXPECT_TRUE(cursor.Eof());

    // A scan that deletes each entry it is on (every third one only after stepping on
    // to the next), and now and then inserts one behind it and one ahead, sees every
    // entry once, the ones inserted ahead included, and leaves those behind.
    pager.Begin();
    ASSERT_TRUE(cursor.First(error)) << error;
    // Collects the keys in the order the scan meets them, while expectedSeen is sorted after the
    // loop. Their comparison therefore checks the order as well as the set.
    std::vector<std::string> seen, expectedSeen;
    TreeModel behind;
    for (const auto& entry : model)
        expectedSeen.push_back(entry.first);
    for (int step = 1; !cursor.Eof(); ++step) {
        ASSERT_TRUE(cursor.Key(key, error)) << error;
        seen.push_back(key);
        const bool stepFirst = step % 3 == 0;
        if (stepFirst) {
            ASSERT_TRUE(cursor.Next(error)) << error;
        }
        bool found = false;
        ASSERT_TRUE(v2::BtreeDelete(pager, 3, key, found, error) && found) << error;
        // Entries inserted by the scan are passed over here: their neighbours 5 away are keys the
        // model already uses. Step 50 is on row 500, so 495 goes in behind and 505 ahead, and step
        // 51 must land on 505.
        if (!stepFirst && step % 50 == 0 && model.count(key)) {
            const int32_t rowid = v2::DecodeRowKey(reinterpret_cast<const uint8_t*>(key.data()));
            ASSERT_TRUE(v2::BtreeInsert(pager, 3, RowKey(rowid - 5), "behind", error)
                        && v2::BtreeInsert(pager, 3, RowKey(rowid + 5), "ahead", error))
                << error;
            behind[RowKey(rowid - 5)] = "behind";
            expectedSeen.push_back(RowKey(rowid + 5));
        }
        // The entry under the cursor is gone by now, yet Next must go to the one that followed it,
        // neither skipping it nor stopping.
        if (!stepFirst) {
            ASSERT_TRUE(cursor.Next(error)) << error;
        }
    }
    std::sort(expectedSeen.begin(), expectedSeen.end());
    EXPECT_EQ(expectedSeen, seen);
    EXPECT_EQ(behind, Scan(pager, 3));
    ASSERT_TRUE(pager.Commit(error)) << error;
    EXPECT_EQ("", CheckFile(path, {kMasterRoot, 3}));
}

TEST(V2BtreeEdit, EntriesAtTheEndOfATreeGoWhereASearchFromTheRootPutsThem)
{
    // Mostly entries after the last one, which go down the kept right edge, mixed with
    // what changes the edge under them: entries in the middle, the last one replaced or
    // deleted, a statement rolled back, another file's tree of the same root changed in
    // between, pages pushed out of a small cache. The same edits made one per pager (so
    // that each searches from the root) must leave the same bytes.
    struct Edit {
        size_t tree = 0;
        std::string key, data;
        bool remove = false;
        bool rolledBack = false;  // made in a statement undone again: leaves nothing
        bool elsewhere = false;   // made in the other file
    };
    std::mt19937 random(77);
    std::vector<Edit> edits;
    std::vector<TreeModel> models(2);
    int32_t nextRow = 2, nextText = 1000, elsewhereRow = 2;
    // Numbers divisible by 7 get a long tail: 1008 is followed by 400 + 108 = 508 more letters.
    // Such keys spill by themselves, so finding the largest key can involve overflow pages.
    const auto textKey = [&](int number) {
        return "k" + std::to_string(number) + std::string(number % 7 == 0 ? 400 + size_t(number % 900) : 0, 'k');
    };
    while (edits.size() < 700) {
        const size_t tree = random() % 2;
        TreeModel& model = models[tree];
        const int choice = int(random() % 20);
        Edit edit;
        edit.tree = tree;
        edit.data = random() % 15 == 0 ? RandomBytes(random, 1500) : RandomBytes(random, 60 + random() % 140);
        if (choice < 13 || model.size() < 3) {
            // New rows get even numbers, each above all earlier ones. That leaves the odd numbers
            // free for the entries put in between.
            edit.key = tree == 0 ? RowKey(nextRow += 2) : textKey(nextText += 2);
        } else if (choice == 13) {
            // An odd number up to 39 below the newest row: with nextRow at 100, one of 99, 97 down
            // to 61. It lands near the right edge without being an append.
            edit.key = tree == 0 ? RowKey(nextRow - 1 - 2 * int32_t(random() % 20)) : textKey(nextText - 1 - 2 * int(random() % 20));
        } else if (choice == 14) {
            edit.key = model.rbegin()->first;
        } else if (choice < 17) {
            edit.key = choice == 15 ? model.rbegin()->first : AnyKey(random, model);
            edit.remove = true;
        } else if (choice == 17) {
            // The number lies between the newest row and the next append. If the edge still
            // remembered this key after the rollback, the following search would start from a
            // wrong largest key.
            edit.key = tree == 0 ? RowKey(nextRow + 1) : textKey(nextText + 1);
            edit.rolledBack = true;
        } else {
            edit.key = RowKey(elsewhereRow += 2);
            edit.elsewhere = true;
        }
        // The models hold the final state of the edited file only, so edits that are undone or go
        // to the other file stay out of them.
        if (!edit.rolledBack && !edit.elsewhere) {
            if (edit.remove)
                model.erase(edit.key);
            else
                model[edit.key] = edit.data;
        }
        edits.push_back(edit);
    }

    ScratchDir dir;
    std::vector<uint32_t> roots = {kMasterRoot};
    const auto makeFile = [&](const std::string& path) {
        WriteFile(path, MakeTestImage({}));
        PagedFile opened(path);
        std::string error;
        opened.pager.Begin();
        // Each file is made by the same steps from the same image, so its trees get the same root
        // pages. That is why one roots vector serves all files, and why the other file's tree can
        // be mistaken for this one's if only the root is compared.
        roots.resize(1);
        for (int t = 0; t < 2; ++t) {
            uint32_t root = 0;
            EXPECT_TRUE(v2::BtreeCreate(opened.pager, root, error)) << error;
            roots.push_back(root);
        }
        EXPECT_TRUE(opened.pager.Commit(error)) << error;
    };
    const auto apply = [&](v2::Pager& pager, const Edit& edit, std::string& error) {
        bool found = false;
        return edit.remove ? v2::BtreeDelete(pager, roots[1 + edit.tree], edit.key, found, error)
                           : v2::BtreeInsert(pager, roots[1 + edit.tree], edit.key, edit.data, error);
    };
    const std::string oneByOne = dir.File("one-by-one.db");
    makeFile(oneByOne);
    for (const Edit& edit : edits) {
        if (edit.rolledBack || edit.elsewhere)
            continue;
        // Opening the file again for each edit throws away whatever the last pager remembered, the
        // right edge included.
        PagedFile opened(oneByOne);
        std::string error;
        opened.pager.Begin();
        ASSERT_TRUE(apply(opened.pager, edit, error)) << error;
        ASSERT_TRUE(opened.pager.Commit(error)) << error;
    }

    for (size_t capacity : {size_t(8), v2::Pager::kDefaultCapacity}) {
        SCOPED_TRACE("cache of " + std::to_string(capacity) + " pages");
        const std::string path = dir.File("together.db"), other = dir.File("other.db");
        makeFile(other);
        makeFile(path);
        PagedFile opened(path, capacity), otherOpened(other, capacity);
        v2::Pager& pager = opened.pager;
        std::string error;
        pager.Begin();
        otherOpened.pager.Begin();
        // Kept up edit by edit, since the right edge is asked for the largest key after each one;
        // models only knows the end state.
        std::vector<TreeModel> now(2);
        for (const Edit& edit : edits) {
            if (edit.elsewhere) {
                ASSERT_TRUE(v2::BtreeInsert(otherOpened.pager, roots[1], edit.key, edit.data, error)) << error;
                continue;
            }
            const int statement = edit.rolledBack ? pager.Savepoint() : 0;
            ASSERT_TRUE(apply(pager, edit, error)) << error;
            if (edit.rolledBack) {
                pager.RollbackTo(statement);
                pager.Release(statement);
            } else if (edit.remove) {
                now[edit.tree].erase(edit.key);
            } else {
                now[edit.tree][edit.key] = edit.data;
            }
            // The largest key, where the edge knows it.
            bool known = false, empty = false;
            std::string last;
            ASSERT_TRUE(v2::LastKeyOnRightEdge(pager, roots[1 + edit.tree], "tree", known, empty, last, error)) << error;
            // The edge may not know the answer, which is no failure. The values of empty and last
            // are looked at only when it does.
            if (known) {
                ASSERT_EQ(now[edit.tree].empty(), empty);
                if (!empty) {
                    ASSERT_EQ(now[edit.tree].rbegin()->first, last);
                }
            }
        }
        ASSERT_TRUE(pager.Commit(error) && otherOpened.pager.Commit(error)) << error;
        EXPECT_EQ(models, now);
        std::vector<TreeModel> stored;
        ASSERT_EQ("", CheckFile(path, roots, &stored));
        EXPECT_EQ(models[0], stored[1]);
        EXPECT_EQ(models[1], stored[2]);
        // Compared with == inside EXPECT_TRUE, so a failure doesn't print two whole binary files.
        EXPECT_TRUE(ReadFile(oneByOne) == ReadFile(path));
        EXPECT_EQ("", CheckFile(other, roots));
    }
}

TEST(V2BtreeEdit, AnInsertThatFailsHalfwayLeavesEveryPageAsItWas)
{
    // The free list gives one page, then fails (its trunk leads past the end of the
    // file): an insert that needs two new pages fails after it took the first. Only a
    // new entry that fits in its leaf whole changes one page, and needs no undoing.
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, MakeTestImage({}));
    uint32_t root = 0;
    const std::string big(1600, 'b');  // two overflow pages
    {
        PagedFile opened(path);
        v2::Pager& pager = opened.pager;
        std::string error;
        pager.Begin();
        uint32_t first = 0, second = 0;
        ASSERT_TRUE(v2::BtreeCreate(pager, root, error) && v2::BtreeCreate(pager, first, error)
                    && v2::BtreeCreate(pager, second, error))
            << error;
        // Eight cells of 112 bytes leave the root leaf 120 bytes.
        for (int32_t rowid = 1; rowid <= 8; ++rowid)
            ASSERT_TRUE(v2::BtreeInsert(pager, root, RowKey(rowid * 10), std::string(96, 'd'), error)) << error;
        // The order of the drops matters: the page freed first becomes the trunk of the free list,
        // and the second is listed in it. The second can thus still be handed out after the trunk
        // is spoiled.
        ASSERT_TRUE(v2::BtreeDrop(pager, first, error) && v2::BtreeDrop(pager, second, error)) << error;
        uint8_t* trunk = pager.Write(first, error);
        ASSERT_TRUE(trunk) << error;
        // Overwrites the trunk's link to the next one, its first four bytes, in the byte order of
        // the file.
        v2::Put32(trunk, 9999, pager.Order());
        ASSERT_TRUE(pager.Commit(error)) << error;
    }
    const struct {
        const char* what;
        int32_t rowid;
        std::string data;
        bool succeeds;
    } cases[] = {
        {"a new entry that fits in its leaf", 95, "", true},
        {"a new entry whose payload spills", 95, big, false},
        {"a new entry too large for its leaf, which splits", 95, std::string(200, 'n'), false},
        {"an entry replaced by one whose payload spills", 50, big, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PagedFile opened(path);
        v2::Pager& pager = opened.pager;
        std::string error;
        pager.Begin();
        // Copies each page as the pager sees it, uncommitted changes included. The first page is
        // among them, so a free count changed and not put back would show up too.
        const auto pages = [&] {
            std::vector<std::string> all;
            for (uint32_t page = 1; page <= pager.PageCount(); ++page) {
                const uint8_t* bytes = pager.Read(page, error);
                EXPECT_TRUE(bytes) << error;
                all.emplace_back(reinterpret_cast<const char*>(bytes), v2::kPageSize);
            }
            return all;
        };
        const std::vector<std::string> before = pages();
        EXPECT_EQ(c.succeeds, v2::BtreeInsert(pager, root, RowKey(c.rowid), c.data, error));
        const std::vector<std::string> after = pages();
        // A failed insert must not leave the file longer by a page either.
        ASSERT_EQ(before.size(), after.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += before[i] != after[i];
        EXPECT_EQ(c.succeeds ? 1u : 0u, changed);
        pager.Rollback();
    }
}
