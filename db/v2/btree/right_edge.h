// The last way taken down a tree's right edge, each interior page passed through its
// right child, kept while none of its pages changes. Whatever key is larger than the
// key that took it compares greater with every cell the search compared on the way,
// so it takes the same way: ascending rowids and index entries that go at the end of
// their trees find their leaf without searching each level again, and the largest
// rowid, for the next row, is the last one of that leaf.
#pragma once

#include "db/v2/pages/pager.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v2 {

struct RightEdge {
    struct Level {
        uint32_t page = 0;
        uint64_t version = 0;  // the page's, as Pager::Read gives it
        size_t cellCount = 0;
    };
    std::vector<Level> levels;  // the root first, the leaf last
    std::string key;            // larger keys take the same way
    std::string lower;          // the bounds the leaf's parent gives it: above this,
    bool hasLower = false;      // when it has one
};

// The way kept for the tree when every page on it is as it was then; null otherwise.
const RightEdge* KeptRightEdge(Pager& pager, uint32_t root);
// Keeps the way for the tree, in place of any other.
void KeepRightEdge(Pager& pager, uint32_t root, RightEdge edge);
// After key went down the kept way into its leaf, the only page that changed: the
// way stays, for the keys after it.
void RefreshRightEdge(Pager& pager, uint32_t root, std::string_view key);
// The tree's largest key when a way is kept for it; known false when none is.
bool LastKeyOnRightEdge(Pager& pager, uint32_t root, const std::string& what, bool& known, bool& empty,
                        std::string& key, std::string& error);

} // namespace v2
