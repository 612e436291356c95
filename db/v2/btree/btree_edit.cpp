// Inserting, replacing and deleting b-tree entries and making, emptying and dropping trees in the
// pager's transaction (see btree_edit.h).
#include "db/v2/btree/btree_edit.h"

#include "db/v2/btree/btree_balance.h"
#include "db/v2/btree/btree_search.h"
#include "db/v2/btree/checked_page.h"
#include "db/v2/btree/edit_scope.h"
#include "db/v2/btree/page_space.h"
#include "db/v2/btree/right_edge.h"
#include "db/v2/pages/free_list.h"
#include "db/v2/btree/payload.h"
#include "db/v2/pages/format.h"

#include <algorithm>
#include <array>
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
// where key would go. A key beyond the kept right edge of the tree goes straight to its
// leaf; onEdge: the way went down the right edge, which is kept for the keys after it.
bool Descend(Pager& pager, uint32_t root, std::string_view key, const std::string& what, TreePath& path, bool& found,
             BtreePageCells& cells, bool& onEdge, std::string& error)
{
    path.clear();
    path.reserve(8);
    KeyBounds bounds;
    uint32_t page = root;
    const RightEdge* kept = KeptRightEdge(pager, root);
    onEdge = kept && CompareKeys(key, kept->key) > 0;
    if (onEdge) {
        for (size_t i = 0; i + 1 < kept->levels.size(); ++i) {
            PathLevel& level = path.emplace_back();
            level.node.page = kept->levels[i].page;
            level.slot = level.cellCount = kept->levels[i].cellCount;
        }
        page = kept->levels.back().page;
        bounds.lower = kept->lower;
        bounds.hasLower = kept->hasLower;
    }
    // The way taken, while it keeps to the right edge.
    RightEdge edge;
    bool rightmost = !onEdge;
    for (;;) {
        if (!CheckChild(pager, path, page, what, error))
            return false;
        PathLevel& level = path.emplace_back();
        level.node.page = page;
        if (!ReadCheckedPage(pager, page, path.size() == 1, what, cells, error)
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
        rightmost = rightmost && (cells.IsLeaf() || (!found && index == cells.count));
        if (rightmost) {
            RightEdge::Level& way = edge.levels.emplace_back();
            way.page = page;
            way.cellCount = level.cellCount;
            if (!pager.Read(page, error, &way.version))
                return false;
        }
        if (found || cells.IsLeaf()) {
            if (rightmost && cells.IsLeaf()) {
                edge.key.assign(key.data(), key.size());
                edge.lower = bounds.lower;
                edge.hasLower = bounds.hasLower;
                KeepRightEdge(pager, root, std::move(edge));
                onEdge = true;
            }
            return true;
        }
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

// Puts a cell into the page the path ends on when the page has room for it, no other
// page changing: a new entry's at slot (of a leaf), or, replace, the cell of slot
// replaced (the new one has its left child). The cell goes over the old one, into a
// free block, or at the end of the page packed anew. placed stays false when it does
// not fit.
bool EditInPage(Pager& pager, const BtreePageCells& cells, size_t slot, const std::string& cell, bool replace,
                bool& placed, std::string& error)
{
    placed = false;
    const ByteOrder order = pager.Order();
    const uint8_t* page = pager.Read(cells.number, error);
    if (!page)
        return false;
    uint16_t offsets[kMaxCellsPerPage];
    std::copy(cells.offsets, cells.offsets + cells.count, offsets);
    int count = cells.count;
    const uint16_t size = uint16_t(cell.size());
    const uint16_t old = replace ? offsets[slot] : 0;
    const uint16_t oldSize = replace ? uint16_t(ReadCellHeader(page + old, order).Size()) : 0;
    if (FreeBytes(page, order) + oldSize < size)
        return true;
    uint8_t* bytes = pager.Write(cells.number, error);
    if (!bytes)
        return false;
    placed = true;
    // The page stays sound: its cells now are known without taking it apart again.
    if (replace && size <= oldSize) {
        const uint16_t next = Get16(bytes + old + 6, order);
        std::memcpy(bytes + old, cell.data(), size);
        Put16(bytes + old + 6, next, order);
        if (size < oldSize)
            ReleaseSpace(bytes, order, uint16_t(old + size), uint16_t(oldSize - size));
        KeepCheckedPage(pager, cells);
        return true;
    }
    if (replace) {
        UnlinkCell(bytes, order, offsets, count, int(slot));
        ReleaseSpace(bytes, order, old, oldSize);
        std::copy(offsets + slot + 1, offsets + count, offsets + slot);
        --count;
    }
    uint16_t at = 0;
    if (!TakeSpace(bytes, order, size, at)) {
        // The room is there, in pieces: packed, it is one block at the end.
        PackCells(bytes, order, offsets, count);
        TakeSpace(bytes, order, size, at);
    }
    std::memcpy(bytes + at, cell.data(), size);
    LinkCell(bytes, order, offsets, count, int(slot), at);
    BtreePageCells now = cells;
    std::copy(offsets, offsets + slot, now.offsets);
    now.offsets[slot] = at;
    std::copy(offsets + slot, offsets + count, now.offsets + slot + 1);
    now.count = count + 1;
    KeepCheckedPage(pager, now);
    return true;
}

// Takes the cell of slot out of its leaf when the page stays at least half full (or is
// the root), no other page changing; removed stays false otherwise.
bool RemoveFromPage(Pager& pager, const BtreePageCells& cells, size_t slot, bool isRoot, bool& removed,
                    std::string& error)
{
    removed = false;
    const ByteOrder order = pager.Order();
    const uint8_t* page = pager.Read(cells.number, error);
    if (!page)
        return false;
    const uint16_t offset = cells.offsets[slot];
    const uint16_t size = uint16_t(ReadCellHeader(page + offset, order).Size());
    const uint32_t left = kUsableSpace - FreeBytes(page, order) - size;
    if (!isRoot && (cells.count == 1 || left * 2 < kUsableSpace))
        return true;
    std::vector<uint32_t> chain;
    if (!CellChain(pager, page + offset, chain, error))
        return false;
    uint8_t* bytes = pager.Write(cells.number, error);
    if (!bytes)
        return false;
    UnlinkCell(bytes, order, cells.offsets, cells.count, int(slot));
    ReleaseSpace(bytes, order, offset, size);
    for (uint32_t overflow : chain)
        if (!FreePage(pager, overflow, error))
            return false;
    removed = true;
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

bool Insert(Pager& pager, EditScope& scope, uint32_t root, std::string_view key, std::string_view data,
            std::string& error)
{
    const std::string what = TreeName(root);
    const ByteOrder order = pager.Order();
    TreePath path;
    bool found = false, onEdge = false;
    BtreePageCells page;
    if (!Descend(pager, root, key, what, path, found, page, onEdge, error))
        return false;
    // A new entry whose cell holds its whole payload changes its leaf alone when it fits
    // there, and is made or not at all; any other edit may change several pages.
    const bool takesPages = found || key.size() + data.size() > kMaxLocalPayload;
    if (takesPages)
        scope.Open();
    const size_t slot = path.back().slot;
    std::string cell;
    const uint8_t* bytes = pager.Read(page.number, error);
    if (!bytes)
        return false;
    // A cell with overflow pages takes them from the free list or the old chain: in a
    // damaged file one of them may be the leaf itself, whose cells are then not those found.
    std::array<uint8_t, kPageSize> leafBefore;
    if (takesPages)
        std::memcpy(leafBefore.data(), bytes, kPageSize);
    if (found) {
        // The new cell takes over the old one's place, left child and overflow pages.
        std::vector<uint32_t> chain;
        const uint32_t leftChild = Get32(bytes + page.offsets[slot], order);
        if (!CellChain(pager, bytes + page.offsets[slot], chain, error) || !BuildCell(pager, key, data, chain, cell, error))
            return false;
        SetLeftChild(cell, leftChild, order);
    } else if (!BuildCell(pager, key, data, {}, cell, error)) {
        return false;
    }
    if (takesPages) {
        const uint8_t* now = pager.Read(page.number, error);
        if (!now)
            return false;
        if (std::memcmp(now, leafBefore.data(), kPageSize) != 0) {
            error = Malformed("page " + std::to_string(page.number) + " of " + what + " is used twice");
            return false;
        }
    }
    bool placed = false;
    if (!EditInPage(pager, page, slot, cell, found, placed, error))
        return false;
    if (placed && onEdge)
        RefreshRightEdge(pager, root, key);
    if (placed)
        return true;
    scope.Open();
    if (!LoadLevel(pager, path, path.size() - 1, what, error))
        return false;
    PathLevel& at = path.back();
    std::vector<std::string>& cells = at.node.cells;
    const bool appending = !found && AfterAll(path);
    if (found)
        cells[slot] = std::move(cell);
    else
        cells.insert(cells.begin() + long(slot), std::move(cell));
    at.changed = true;
    return Rebalance(pager, path, appending, what, error);
}

bool Delete(Pager& pager, uint32_t root, std::string_view key, bool& found, std::string& error)
{
    const std::string what = TreeName(root);
    const ByteOrder order = pager.Order();
    TreePath path;
    BtreePageCells page;
    bool onEdge = false;
    if (!Descend(pager, root, key, what, path, found, page, onEdge, error))
        return false;
    if (!found)
        return true;
    bool inPage = false;
    if (page.IsLeaf() && !RemoveFromPage(pager, page, path.back().slot, path.size() == 1, inPage, error))
        return false;
    if (inPage)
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

// The entry of key on the page a cursor found it on, while the page's bytes are still
// those it saw; there stays false otherwise, or when the page no longer holds it.
bool EntryAt(Pager& pager, uint32_t root, const EntryPlace& at, std::string_view key, BtreePageCells& cells,
             size_t& slot, bool& there, std::string& error)
{
    there = false;
    uint64_t version = 0;
    if (at.page == 0 || at.page > pager.PageCount())
        return true;
    if (!pager.Read(at.page, error, &version))
        return false;
    if (version != at.version)
        return true;
    if (!ReadCheckedPage(pager, at.page, at.page == root, TreeName(root), cells, error))
        return false;
    const CellAt cellAt = [&](int i, std::string& failure) -> const uint8_t* {
        const uint8_t* now = pager.Read(at.page, failure);
        return now ? now + cells.offsets[i] : nullptr;
    };
    int index = 0;
    if (!SearchCells(pager, cells.count, cellAt, key, index, there, error))
        return false;
    slot = size_t(index);
    return true;
}

// Replaces the data of the entry at where its page has room for it, neither the old nor
// the new cell needing overflow pages: nothing else changes. placed stays false otherwise.
bool ReplaceAt(Pager& pager, uint32_t root, const EntryPlace& at, std::string_view key, std::string_view data,
               bool& placed, std::string& error)
{
    placed = false;
    BtreePageCells cells;
    size_t slot = 0;
    bool there = false;
    if (key.size() + data.size() > kMaxLocalPayload)
        return true;
    if (!EntryAt(pager, root, at, key, cells, slot, there, error))
        return false;
    if (!there)
        return true;
    const uint8_t* bytes = pager.Read(at.page, error);
    if (!bytes)
        return false;
    const ByteOrder order = pager.Order();
    if (ReadCellHeader(bytes + cells.offsets[slot], order).Spills())
        return true;
    const uint32_t leftChild = Get32(bytes + cells.offsets[slot], order);
    std::string cell;
    if (!BuildCell(pager, key, data, {}, cell, error))
        return false;
    SetLeftChild(cell, leftChild, order);
    return EditInPage(pager, cells, slot, cell, true, placed, error);
}

// Removes the entry at where it is on a leaf that stays at least half full.
bool RemoveAt(Pager& pager, uint32_t root, const EntryPlace& at, std::string_view key, bool& removed,
              std::string& error)
{
    removed = false;
    BtreePageCells cells;
    size_t slot = 0;
    bool there = false;
    if (!EntryAt(pager, root, at, key, cells, slot, there, error))
        return false;
    return !there || !cells.IsLeaf() || RemoveFromPage(pager, cells, slot, at.page == root, removed, error);
}

} // namespace

bool BtreeInsert(Pager& pager, uint32_t root, std::string_view key, std::string_view data, std::string& error,
                 const EntryPlace* at)
{
    // A replacement in place changes one page, made or not at all: no savepoint for it.
    EditScope scope(pager, false);
    bool placed = false;
    if (at && !ReplaceAt(pager, root, *at, key, data, placed, error))
        return scope.Finish(false);
    return scope.Finish(placed || Insert(pager, scope, root, key, data, error));
}

bool BtreeDelete(Pager& pager, uint32_t root, std::string_view key, bool& found, std::string& error,
                 const EntryPlace* at)
{
    EditScope scope(pager);
    found = false;
    if (at && !RemoveAt(pager, root, *at, key, found, error))
        return scope.Finish(false);
    return scope.Finish(found || Delete(pager, root, key, found, error));
}

} // namespace v2
