// Finding a key among the cells of one b-tree page: a binary search over the cells
// in key order, comparing keys across overflow pages only as far as they agree.
#pragma once

#include "db/v2/pages/pager.h"

#include <functional>
#include <string>
#include <string_view>

namespace v2 {

// Key order of b-trees: memcmp over the common length, then the shorter first.
int CompareKeys(std::string_view a, std::string_view b);

// Cell index's bytes, valid until the next call of the pager; none on error.
using CellAt = std::function<const uint8_t*(int index, std::string& error)>;

// index: the first of count cells whose key is not below key (count when none is);
// exact: its key is key.
bool SearchCells(Pager& pager, int count, const CellAt& cellAt, std::string_view key, int& index, bool& exact,
                 std::string& error);

} // namespace v2
