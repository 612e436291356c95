// Keeping a b-tree in shape after an edit: every page fits, every non-root page has
// cells, all leaves stay at one depth and the root stays where it is.
#pragma once

#include "db/v2/btree/btree_node.h"

#include <string>
#include <vector>

namespace v2 {

// One page on the way from the root to an edited entry. An interior page the way only
// passed through is taken apart (loaded) when a change reaches it.
struct PathLevel {
    BtreeNode node;        // its page number always; its cells once loaded
    size_t slot = 0;       // on interior levels: the child slot the path goes down
    size_t cellCount = 0;  // the cells of its page
    bool loaded = false;
    bool changed = false;  // the node differs from its page
};
using TreePath = std::vector<PathLevel>;

// Writes the changed nodes of the path from the leaf up. A node that no longer fits is
// split; one that a delete left less than half full is merged with a neighbour, or
// shares its cells with it, which changes its parent in turn; a root that
// no longer fits moves its cells into a new child, which splits; a root left without
// cells takes over those of its only child. appending: the edit added an entry after
// every other, so pages are cut full, as ascending inserts leave them best.
bool Rebalance(Pager& pager, TreePath& path, bool appending, const std::string& what, std::string& error);

// Takes the page of a level apart, if it is not yet.
bool LoadLevel(Pager& pager, TreePath& path, size_t level, const std::string& what, std::string& error);

// A page the path may go down to: in the file, not page 1, not on the path already.
bool CheckChild(Pager& pager, const TreePath& path, uint32_t page, const std::string& what, std::string& error);

} // namespace v2
