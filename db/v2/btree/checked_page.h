// A b-tree page read through the pager and checked, taken apart once for each version
// of its bytes: the pages every search passes through (the upper levels of a tree) are
// not decoded and checked again each time, as the 2.8 engine keeps its pages decoded.
#pragma once

#include "db/v2/btree/btree_page.h"
#include "db/v2/pages/pager.h"

#include <string>

namespace v2 {

// The page's bytes (valid as Pager::Read says) and its cells, checked as ParseBtreePage
// checks them; null on failure, with the reason. scan as Pager::Read takes it.
const uint8_t* ReadCheckedPage(Pager& pager, uint32_t page, bool isRoot, const std::string& what,
                               BtreePageCells& cells, std::string& error, bool scan = false);

// After an edit made in a checked page that keeps it sound (a cell put into its free
// space, say): its cells now, kept for its new bytes, so that it is not taken apart again.
void KeepCheckedPage(Pager& pager, const BtreePageCells& cells);

} // namespace v2
