// What a b-tree holds, learned from its pages without reading its entries: how many
// there are, and how much room one takes. A statement that only counts rows counts the
// cells of the smallest of a table's trees, page by page.
#pragma once

#include "db/v2/pages/pager.h"

#include <cstdint>
#include <string>

namespace v2 {

// The entries of the tree: the cells of all its pages, each page checked, and reached
// only once (a page reached twice, or leaves at different depths, are damage).
bool CountEntries(Pager& pager, uint32_t root, const std::string& what, uint64_t& count, std::string& error);

// The room an entry takes on the tree's first leaf, in bytes: trees of the same entries
// compare by it. 0 for an empty tree.
bool RoomPerEntry(Pager& pager, uint32_t root, const std::string& what, double& bytes, std::string& error);

} // namespace v2
