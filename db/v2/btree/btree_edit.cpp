// Inserting, replacing and deleting b-tree entries and making, emptying and dropping trees in the
// pager's transaction (see btree_edit.h).
#include "db/v2/btree/btree_edit.h"

#include "db/v2/btree/btree_balance.h"
#include "db/v2/btree/btree_search.h"
#include "db/v2/btree/edit_scope.h"
#include "db/v2/pages/free_list.h"
#include "db/v2/btree/payload.h"

namespace v2 {

namespace {

const uint8_t* Bytes(const std::string& cell)
{
    return reinterpret_cast<const uint8_t*>(cell.data());
}

// Goes down from the root towards key, taking each page on the way apart. The last
// level's slot is the entry found, or on a leaf where key would go.
bool Descend(Pager& pager, uint32_t root, std::string_view key, const std::string& what, TreePath& path, bool& found,
             std::string& error)
{
    path.clear();
    for (uint32_t page = root;;) {
        if (!CheckChild(pager, path, page, what, error))
            return false;
        PathLevel& level = path.emplace_back();
        if (!LoadNode(pager, page, path.size() == 1, what, level.node, error))
            return false;
        const BtreeNode& node = level.node;
        int index = 0;
        const CellAt cellAt = [&node](int i, std::string&) { return Bytes(node.cells[size_t(i)]); };
        if (!SearchCells(pager, int(node.cells.size()), cellAt, key, index, found, error))
            return false;
        level.slot = size_t(index);
        if (found || node.IsLeaf())
            return true;
        page = node.Child(level.slot, pager.Order());
    }
}

// Whether an entry put at the path's end comes after every other entry of the tree.
bool AfterAll(const TreePath& path)
{
    for (const PathLevel& level : path)
        if (level.slot != level.node.cells.size())
            return false;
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
    if (!Descend(pager, root, key, what, path, found, error))
        return false;
    PathLevel& at = path.back();
    std::vector<std::string>& cells = at.node.cells;
    const bool appending = !found && AfterAll(path);
    std::string cell;
    if (found) {
        // The new cell takes over the old one's place, left child and overflow pages.
        std::string& old = cells[at.slot];
        std::vector<uint32_t> chain;
        if (!CellChain(pager, Bytes(old), chain, error) || !BuildCell(pager, key, data, chain, cell, error))
            return false;
        SetLeftChild(cell, LeftChild(old, order), order);
        old = std::move(cell);
    } else {
        if (!BuildCell(pager, key, data, {}, cell, error))
            return false;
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
    if (!Descend(pager, root, key, what, path, found, error))
        return false;
    if (!found)
        return true;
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
