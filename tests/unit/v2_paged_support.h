// For the tests of the page-at-a-time store: a file opened with its pager under the
// write lock, trees read back through a cursor, and whole files checked with the
// independent image checker.
#pragma once

#include "db/v2/pages/file.h"
#include "db/v2/pages/pager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using TreeModel = std::map<std::string, std::string>;  // key to data, in b-tree order

struct PagedFile {
    explicit PagedFile(const std::string& path, size_t capacity = v2::Pager::kDefaultCapacity);

    v2::DatabaseFile file;
    v2::Pager pager;
};

// The key of a table row.
std::string RowKey(int32_t rowid);

// Every entry of the tree through a cursor, checking each step.
TreeModel Scan(v2::Pager& pager, uint32_t root);

// The problems the image checker finds in the file with these trees (its free list and
// page use included), empty when there are none; trees gets each tree's entries.
std::string CheckFile(const std::string& path, const std::vector<uint32_t>& roots,
                      std::vector<TreeModel>* trees = nullptr);
