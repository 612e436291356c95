// Counting a b-tree's entries and the room they take (see tree_stats.h).
#include "db/v2/btree/tree_stats.h"

#include "db/v2/btree/checked_page.h"
#include "db/v2/btree/page_space.h"
#include "db/v2/pages/format.h"

#include <algorithm>
#include <vector>

namespace v2 {

namespace {

// The child of slot (the right child for the last slot) of a checked page.
uint32_t ChildOf(const uint8_t* bytes, const BtreePageCells& cells, int slot, ByteOrder order)
{
    return slot < cells.count ? Get32(bytes + cells.offsets[slot], order) : cells.rightChild;
}

} // namespace

bool CountEntries(Pager& pager, uint32_t root, const std::string& what, uint64_t& count, std::string& error)
{
    count = 0;
    const ByteOrder order = pager.Order();
    std::vector<bool> reached(size_t(pager.PageCount()) + 1);
    // Level by level, each in page order: the pages of a level that lie a few pages apart
    // come in one read, the pages between them too (a call costs more than a few pages'
    // bytes). Its pages are read in passing: counting a large tree neither fills the cache
    // with them nor pushes out the pages other work keeps there.
    constexpr uint32_t kMostRun = 32;  // pages in one read
    constexpr uint32_t kGap = 8;       // the farthest apart two pages of a level read together lie
    std::vector<uint8_t> buffer(size_t(kMostRun) * kPageSize);
    const uint8_t* pages[kMostRun];
    std::vector<uint32_t> level{root}, below;
    BtreePageCells cells;
    for (size_t depth = 0; !level.empty(); ++depth) {
        std::sort(level.begin(), level.end());
        below.clear();
        bool leaves = false;
        for (size_t i = 0; i < level.size();) {
            uint32_t run = 1;  // the pages of the level read together
            while (i + run < level.size() && level[i + run] - level[i + run - 1] <= kGap
                   && level[i + run] - level[i] < kMostRun)
                ++run;
            const uint32_t span = level[i + run - 1] - level[i] + 1;
            for (uint32_t j = 0; j < run; ++j) {
                const uint32_t page = level[i + j];
                const auto noneAbove = [](size_t) { return 0u; };  // pages reached twice are caught below
                if (!CheckDescent(page, pager.PageCount(), depth, noneAbove, what, error))
                    return false;
                if (reached[page]) {
                    error = Malformed("page " + std::to_string(page) + " of " + what + " is used twice");
                    return false;
                }
                reached[page] = true;
            }
            if (!pager.ReadPassing(level[i], span, buffer.data(), pages, error)) {
                // Pages added since the file was last written are the cache's only: the
                // pages between may be in neither.
                for (uint32_t j = 0; j < run; ++j) {
                    const uint32_t at = level[i + j] - level[i];
                    if (!pager.ReadPassing(level[i + j], 1, buffer.data() + size_t(at) * kPageSize, pages + at, error))
                        return false;
                }
                error.clear();
            }
            for (uint32_t j = 0; j < run; ++j) {
                const uint32_t page = level[i + j];
                const uint8_t* bytes = pages[page - level[i]];
                if (!ParseBtreePage(bytes, page, order, page == root, what, cells, error))
                    return false;
                if (i + j == 0)
                    leaves = cells.IsLeaf();
                if (cells.IsLeaf() != leaves) {
                    error = Malformed("the leaves of " + what + " are at different depths");
                    return false;
                }
                count += uint64_t(cells.count);
                for (int slot = 0; !leaves && slot <= cells.count; ++slot)
                    below.push_back(ChildOf(bytes, cells, slot, order));
            }
            i += run;
        }
        level.swap(below);
    }
    return true;
}

bool RoomPerEntry(Pager& pager, uint32_t root, const std::string& what, double& bytes, std::string& error)
{
    BtreePageCells cells;
    for (uint32_t page = root, depth = 0;; ++depth) {
        const auto noneAbove = [](size_t) { return 0u; };
        if (!CheckDescent(page, pager.PageCount(), depth, noneAbove, what, error))
            return false;
        const uint8_t* content = ReadCheckedPage(pager, page, page == root, what, cells, error);
        if (!content)
            return false;
        if (cells.IsLeaf()) {
            bytes = cells.count ? double(kUsableSpace - FreeBytes(content, pager.Order())) / cells.count : 0;
            return true;
        }
        page = ChildOf(content, cells, 0, pager.Order());
    }
}

} // namespace v2
