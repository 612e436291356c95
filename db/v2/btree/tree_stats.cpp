// Counting a b-tree's entries and the room they take (see tree_stats.h).
#include "db/v2/btree/tree_stats.h"

#include "db/v2/btree/checked_page.h"
#include "db/v2/btree/page_space.h"
#include "db/v2/pages/format.h"

#include <array>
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
    struct Pending {
        uint32_t page;
        size_t depth;
    };
    std::vector<Pending> pending{{root, 0}};
    size_t leafDepth = 0;
    BtreePageCells cells;
    // Its pages are read in passing: counting a large tree neither fills the cache with
    // them nor pushes out the pages other work keeps there.
    std::array<uint8_t, kPageSize> passing;
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const auto noneAbove = [](size_t) { return 0u; };  // pages reached twice are caught below
        if (!CheckDescent(next.page, pager.PageCount(), next.depth, noneAbove, what, error))
            return false;
        if (reached[next.page]) {
            error = Malformed("page " + std::to_string(next.page) + " of " + what + " is used twice");
            return false;
        }
        reached[next.page] = true;
        const uint8_t* bytes = pager.ReadPassing(next.page, passing.data(), error);
        if (!bytes || !ParseBtreePage(bytes, next.page, order, next.page == root, what, cells, error))
            return false;
        count += uint64_t(cells.count);
        if (cells.IsLeaf()) {
            if (leafDepth == 0)
                leafDepth = next.depth + 1;
            if (leafDepth != next.depth + 1) {
                error = Malformed("the leaves of " + what + " are at different depths");
                return false;
            }
            continue;
        }
        for (int slot = 0; slot <= cells.count; ++slot)
            pending.push_back({ChildOf(bytes, cells, slot, order), next.depth + 1});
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
