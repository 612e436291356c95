/*
 * Opens a database file and its pager together under the write lock, encodes row keys, and reads
 * trees back as maps from key to data. Scan goes through the pager's cursor, while CheckFile reads
 * the file's bytes through ImageCheck, which gives tests two separate readings.
 */
#include "v2_paged_support.h"

#include "db/v2/pages/format.h"
#include "db/v2/btree/btree_cursor.h"
#include "test_support.h"
#include "v2_image_check.h"

#include <gtest/gtest.h>

PagedFile::PagedFile(const std::string& path, size_t capacity) : pager(file, capacity)
{
    std::string error;
    EXPECT_TRUE(file.Open(path, error) && file.LockWrite(error) && pager.Open(error)) << error;
}

std::string RowKey(int32_t rowid)
{
    std::string key(v2::kRowKeySize, '\0');
    v2::EncodeRowKey(reinterpret_cast<uint8_t*>(&key[0]), rowid);
    return key;
}

TreeModel Scan(v2::Pager& pager, uint32_t root)
{
    TreeModel entries;
    v2::BtreeCursor cursor(pager, root);
    std::string error, key, data;
    EXPECT_TRUE(cursor.First(error)) << error;
    while (!cursor.Eof()) {
        EXPECT_TRUE(cursor.Key(key, error) && cursor.Data(data, error)) << error;
        entries[key] = data;
        // A failed step ends the scan, as the cursor cannot be relied on to reach the end after
        // it.
        if (!cursor.Next(error)) {
            ADD_FAILURE() << error;
            break;
        }
    }
    return entries;
}

std::string CheckFile(const std::string& path, const std::vector<uint32_t>& roots, std::vector<TreeModel>* trees)
{
    v2test::ImageCheck check(ReadFile(path));
    for (uint32_t root : roots) {
        TreeModel entries;
        for (v2test::TreeEntry& entry : check.ReadTree(root))
            entries[entry.key] = entry.data;
        if (trees)
            trees->push_back(std::move(entries));
    }
    // The page-use check runs last, after the given trees and the free list have been read.
    check.ReadFreeList();
    check.CheckAllPagesUsed();
    return check.Problems();
}
