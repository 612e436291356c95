#include <gtest/gtest.h>

#include "db/v2/paged/btree_cursor.h"
#include "db/v2/paged/btree_edit.h"
#include "db/v2/paged/btree_page.h"
#include "test_support.h"
#include "v2_paged_support.h"
#include "v2_test_image.h"

#include <random>

namespace {

constexpr uint32_t kMasterRoot = 2;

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
    case 0: return "";
    case 1: return RandomBytes(random, 220 + random() % 30);  // around the 236 bytes a cell holds
    case 2: return RandomBytes(random, 1000 + random() % 6000);
    default: return RandomBytes(random, random() % 120);
    }
}

const std::string& AnyKey(std::mt19937& random, const TreeModel& model)
{
    auto it = model.begin();
    std::advance(it, long(random() % model.size()));
    return it->first;
}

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
        std::mt19937 random(1234);
        std::vector<uint32_t> roots = {kMasterRoot};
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
            const std::string before = ReadFile(path);
            PagedFile opened(path, c.cacheCapacity);
            v2::Pager& pager = opened.pager;
            std::string error;
            std::vector<TreeModel> changed = models;
            pager.Begin();
            // A statement that is rolled back: its edits must vanish, the others stay.
            int statement = 0;
            std::vector<TreeModel> atStatement;
            const int edits = 20 + int(random() % 60);
            for (int e = 0; e < edits; ++e) {
                if (e == edits / 2) {
                    statement = pager.Savepoint();
                    atStatement = changed;
                }
                if (e == edits * 3 / 4 && random() % 2) {
                    pager.RollbackTo(statement);
                    pager.Release(statement);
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
                    EXPECT_EQ(model.erase(key) == 1, found);
                }
            }
            for (size_t t = 1; t < 3; ++t)
                ASSERT_EQ(changed[t], Scan(pager, roots[t]));
            if (round % 5 == 4) {
                pager.Rollback();
                ASSERT_EQ(before, ReadFile(path));
                continue;
            }
            ASSERT_TRUE(pager.Commit(error)) << error;
            models = changed;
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
