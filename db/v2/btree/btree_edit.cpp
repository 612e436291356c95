// Inserting, replacing and deleting b-tree entries and making, emptying and dropping trees in the
// pager's transaction (see btree_edit.h).
#include "db/v2/btree/btree_edit.h"

#include "db/v2/btree/btree_balance.h"
#include "db/v2/btree/btree_search.h"
#include "db/v2/btree/edit_scope.h"
#include "db/v2/pages/free_list.h"
#include "db/v2/btree/payload.h"
#include "db/v2/pages/format.h"

#include <cstring>

namespace v2 {

namespace {

const uint8_t* Bytes(const std::string& cell)
{
    return reinterpret_cast<const uint8_t*>(cell.data());
}

// The keys a page on the way down may hold: between the dividers of its parent.
struct KeyBounds {
    std::string lower, upper;
    bool hasLower = false, hasUpper = false;
};

// Whether the page's keys lie within the bounds its parent gives it, as the integrity
// check demands: a page that two places point to, or one moved, fails it, and a change
// made there would spread the damage.
bool WithinBounds(Pager& pager, const BtreePageCells& cells, const KeyBounds& bounds, const std::string& what,
                  std::string& error)
{
    if (cells.count == 0)
        return true;
    int order = 0;
    const uint8_t* bytes = pager.Read(cells.number, error);
    if (!bytes || (bounds.hasLower && !CompareKey(pager, bytes + cells.offsets[0], bounds.lower, order, error)))
        return false;
    bool within = !bounds.hasLower || order > 0;
    bytes = pager.Read(cells.number, error);
    if (!bytes || (within && bounds.hasUpper && !CompareKey(pager, bytes + cells.offsets[cells.count - 1], bounds.upper, order, error)))
        return false;
    within = within && (!bounds.hasUpper || order < 0);
    if (!within)
        error = Malformed("page " + std::to_string(cells.number) + " of " + what
                          + " holds keys outside the range its parent gives it");
    return within;
}

// The key of the cell at offset of a page.
bool CellKey(Pager& pager, uint32_t page, uint16_t offset, std::string& key, std::string& error)
{
    const uint8_t* bytes = pager.Read(page, error);
    key.clear();
    return bytes && ReadPayload(pager, bytes + offset, 0, ReadCellHeader(bytes + offset, pager.Order()).keySize, key, error);
}

// Goes down from the root towards key, searching each page on the way where it is
// (none is taken apart; cells receives the last one's), each page checked within the
// bounds its parent gives it. The last level's slot is the entry found, or on a leaf
// where key would go.
bool Descend(Pager& pager, uint32_t root, std::string_view key, const std::string& what, TreePath& path, bool& found,
             BtreePageCells& cells, std::string& error)
{
    path.clear();
    KeyBounds bounds;
    for (uint32_t page = root;;) {
        if (!CheckChild(pager, path, page, what, error))
            return false;
        PathLevel& level = path.emplace_back();
        level.node.page = page;
        const uint8_t* bytes = pager.Read(page, error);
        if (!bytes || !ParseBtreePage(bytes, page, pager.Order(), path.size() == 1, what, cells, error)
            || !WithinBounds(pager, cells, bounds, what, error))
            return false;
        int index = 0;
        // The page is read again for each cell: comparing a long key reads its overflow pages.
        const CellAt cellAt = [&](int i, std::string& failure) -> const uint8_t* {
            const uint8_t* now = pager.Read(page, failure);
            return now ? now + cells.offsets[i] : nullptr;
        };
        if (!SearchCells(pager, cells.count, cellAt, key, index, found, error))
            return false;
        level.slot = size_t(index);
        level.cellCount = size_t(cells.count);
        if (found || cells.IsLeaf())
            return true;
        if (index > 0 && !CellKey(pager, page, cells.offsets[index - 1], bounds.lower, error))
            return false;
        if (index < cells.count && !CellKey(pager, page, cells.offsets[index], bounds.upper, error))
            return false;
        bounds.hasLower = bounds.hasLower || index > 0;
        bounds.hasUpper = bounds.hasUpper || index < cells.count;
        // Reading keys may have read other pages: the child comes from the page as it is now.
        const uint8_t* now = pager.Read(page, error);
        if (!now)
            return false;
        page = index < cells.count ? Get32(now + cells.offsets[index], pager.Order()) : cells.rightChild;
    }
}

// Whether an entry put at the path's end comes after every other entry of the tree.
bool AfterAll(const TreePath& path)
{
    for (const PathLevel& level : path)
        if (level.slot != level.cellCount)
            return false;
    return true;
}

// Puts a new cell into its leaf where the page has a free block to hold it, no other
// cell moving: placed stays false when it has none (the page is then packed anew).
bool PlaceInLeaf(Pager& pager, const BtreePageCells& cells, size_t slot, const std::string& cell, bool& placed,
                 std::string& error)
{
    placed = false;
    const ByteOrder order = pager.Order();
    const uint8_t* page = pager.Read(cells.number, error);
    if (!page)
        return false;
    uint16_t previous = 0;
    uint16_t block = Get16(page + 6, order);
    while (block != 0 && Get16(page + block, order) < cell.size()) {
        previous = block;
        block = Get16(page + block + 2, order);
    }
    if (block == 0)
        return true;
    uint8_t* bytes = pager.Write(cells.number, error);
    if (!bytes)
        return false;
    // The cell takes the end of the block, or the whole block, which then leaves the list.
    const uint16_t size = Get16(bytes + block, order);
    const uint16_t at = uint16_t(block + size - cell.size());
    if (size == cell.size())
        Put16(previous ? bytes + previous + 2 : bytes + 6, Get16(bytes + block + 2, order), order);
    else
        Put16(bytes + block, uint16_t(size - cell.size()), order);
    std::memcpy(bytes + at, cell.data(), cell.size());
    Put16(bytes + at + 6, slot < size_t(cells.count) ? cells.offsets[slot] : uint16_t(0), order);
    Put16(slot == 0 ? bytes + 4 : bytes + cells.offsets[slot - 1] + 6, at, order);
    placed = true;
    return true;
}

bool FreeChain(Pager& pager, const std::string& cell, std::string& error)
{
    std::vector<uint32_t> chain;
    if (!CellChain(pager, Bytes(cell), chain, error))
        return false;
    for (uint32_t page : chain)
        if (!FreePage(pager, page, error))
            return false;
    return true;
}

bool Insert(Pager& pager, uint32_t root, std::string_view key, std::string_view data, std::string& error)
{
    const std::string what = TreeName(root);
    const ByteOrder order = pager.Order();
    TreePath path;
    bool found = false;
    BtreePageCells page;
    if (!Descend(pager, root, key, what, path, found, page, error))
        return false;
    std::string cell;
    if (!found) {
        bool placed = false;
        if (!BuildCell(pager, key, data, {}, cell, error) || !PlaceInLeaf(pager, page, path.back().slot, cell, placed, error))
            return false;
        if (placed)
            return true;
    }
    if (!LoadLevel(pager, path, path.size() - 1, what, error))
        return false;
    PathLevel& at = path.back();
    std::vector<std::string>& cells = at.node.cells;
    const bool appending = !found && AfterAll(path);
    if (found) {
        // The new cell takes over the old one's place, left child and overflow pages.
        std::string& old = cells[at.slot];
        std::vector<uint32_t> chain;
        if (!CellChain(pager, Bytes(old), chain, error) || !BuildCell(pager, key, data, chain, cell, error))
            return false;
        SetLeftChild(cell, LeftChild(old, order), order);
        old = std::move(cell);
    } else {
        cells.insert(cells.begin() + long(at.slot), std::move(cell));
    }
    at.changed = true;
    return Rebalance(pager, path, appending, what, error);
}

bool Delete(Pager& pager, uint32_t root, std::string_view key, bool& found, std::string& error)
{
    const std::string what = TreeName(root);
    const ByteOrder order = pager.Order();
    TreePath path;
    BtreePageCells page;
    if (!Descend(pager, root, key, what, path, found, page, error))
        return false;
    if (!found)
        return true;
    if (!LoadLevel(pager, path, path.size() - 1, what, error))
        return false;
    const size_t level = path.size() - 1;
    const size_t index = path[level].slot;
    const std::string removed = std::move(path[level].node.cells[index]);
    path[level].node.cells.erase(path[level].node.cells.begin() + long(index));
    path[level].changed = true;
    if (!FreeChain(pager, removed, error))
        return false;
    if (!path[level].node.IsLeaf()) {
        // An interior entry: the one just before it, the last of its left subtree, comes
        // up from its leaf to take its place.
        const uint32_t leftChild = LeftChild(removed, order);
        for (uint32_t page = leftChild;;) {
            if (!CheckChild(pager, path, page, what, error))
                return false;
            PathLevel& down = path.emplace_back();
            if (!LoadNode(pager, page, false, what, down.node, error))
                return false;
            down.loaded = true;
            down.cellCount = down.node.cells.size();
            if (down.node.IsLeaf())
                break;
            down.slot = down.node.cells.size();
            page = down.node.rightChild;
        }
        PathLevel& leaf = path.back();
        std::string predecessor = std::move(leaf.node.cells.back());
        leaf.node.cells.pop_back();
        leaf.changed = true;
        SetLeftChild(predecessor, leftChild, order);
        std::vector<std::string>& cells = path[level].node.cells;
        cells.insert(cells.begin() + long(index), std::move(predecessor));
    }
    return Rebalance(pager, path, false, what, error);
}

} // namespace

bool BtreeInsert(Pager& pager, uint32_t root, std::string_view key, std::string_view data, std::string& error)
{
    EditScope scope(pager);
    return scope.Finish(Insert(pager, root, key, data, error));
}

bool BtreeDelete(Pager& pager, uint32_t root, std::string_view key, bool& found, std::string& error)
{
    EditScope scope(pager);
    found = false;
    return scope.Finish(Delete(pager, root, key, found, error));
}

} // namespace v2
