// Splitting, merging and redistributing b-tree pages after an edit (see btree_balance.h).
#include "db/v2/btree/btree_balance.h"

#include "db/v2/pages/format.h"
#include "db/v2/pages/free_list.h"

#include <algorithm>
#include <iterator>

namespace v2 {

namespace {

// After a delete (and only then: inserts leave such pages alone) a page with less
// than half its space used is joined with its siblings.
bool Underfull(const BtreeNode& node)
{
    return node.cells.empty() || (node.Size() < node.loadedSize && node.Size() * 2 < kUsableSpace);
}

uint32_t SizeOf(const std::vector<std::string>& items, size_t begin, size_t end)
{
    uint32_t size = 0;
    for (size_t i = begin; i < end; ++i)
        size += uint32_t(items[i].size());
    return size;
}

// Where the items (cells in key order) are cut into pages: the indices of the items
// that go up between the pages as dividers. Pages are first filled from the left;
// unless packLeft, cells then move right over each cut while that evens out the pages.
std::vector<size_t> Cuts(const std::vector<std::string>& items, bool packLeft)
{
    std::vector<size_t> cuts;
    uint32_t used = 0;
    bool pageEmpty = true;
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t size = uint32_t(items[i].size());
        if (!pageEmpty && used + size > kUsableSpace) {
            cuts.push_back(i);
            used = 0;
            pageEmpty = true;
            continue;
        }
        used += size;
        pageEmpty = false;
    }
    // A last divider with nothing after it: the cell before it divides instead. The page
    // it leaves had no room for a fifth cell, so it keeps at least three.
    if (pageEmpty && !cuts.empty())
        --cuts.back();
    if (packLeft)
        return cuts;
    for (size_t j = cuts.size(); j-- > 0;) {
        const size_t leftBegin = j > 0 ? cuts[j - 1] + 1 : 0;
        const size_t rightEnd = j + 1 < cuts.size() ? cuts[j + 1] : items.size();
        uint32_t left = SizeOf(items, leftBegin, cuts[j]);
        uint32_t right = SizeOf(items, cuts[j] + 1, rightEnd);
        while (cuts[j] - 1 > leftBegin) {
            const uint32_t down = uint32_t(items[cuts[j]].size());   // the divider, into the right page
            const uint32_t up = uint32_t(items[cuts[j] - 1].size()); // the left page's last cell, the new divider
            if (right + down > left - up)
                break;
            right += down;
            left -= up;
            --cuts[j];
        }
    }
    return cuts;
}

// Redistributes the cells of the node at level (and of one neighbour, when it has become
// too empty), and the divider between them, over as many pages as they need, reusing
// their pages; the parent gets the new dividers. A page that no longer fits is split on
// its own, so that a change rewrites two pages a level, not more.
bool BalanceSiblings(Pager& pager, TreePath& path, size_t level, bool appending, const std::string& what,
                     std::string& error)
{
    const ByteOrder order = pager.Order();
    if (!LoadLevel(pager, path, level - 1, what, error))
        return false;
    BtreeNode& parent = path[level - 1].node;
    const size_t slot = path[level - 1].slot;
    size_t first = slot, last = slot;
    if (path[level].node.Fits() && !parent.cells.empty()) {
        first = slot > 0 ? slot - 1 : slot;
        last = first + 1;
    }

    const bool leaf = path[level].node.IsLeaf();
    std::vector<BtreeNode> siblings;
    for (size_t s = first; s <= last; ++s) {
        if (s == slot) {
            siblings.push_back(std::move(path[level].node));
            continue;
        }
        const uint32_t page = parent.Child(s, order);
        const bool repeated = std::any_of(siblings.begin(), siblings.end(),
                                          [page](const BtreeNode& sibling) { return sibling.page == page; });
        if (repeated || !CheckChild(pager, path, page, what, error)) {
            if (repeated)
                error = Malformed("page " + std::to_string(page) + " of " + what + " is used twice");
            return false;
        }
        BtreeNode& sibling = siblings.emplace_back();
        if (!LoadNode(pager, page, false, what, sibling, error))
            return false;
        if (sibling.IsLeaf() != leaf) {
            error = Malformed("the leaves of " + what + " are at different depths");
            return false;
        }
    }

    std::vector<std::string> items;
    for (size_t i = 0; i < siblings.size(); ++i) {
        std::move(siblings[i].cells.begin(), siblings[i].cells.end(), std::back_inserter(items));
        if (i + 1 < siblings.size()) {
            std::string& divider = items.emplace_back(std::move(parent.cells[first + i]));
            SetLeftChild(divider, siblings[i].rightChild, order);
        }
    }
    const uint32_t rightmost = siblings.back().rightChild;
    parent.cells.erase(parent.cells.begin() + long(first), parent.cells.begin() + long(last));
    path[level - 1].changed = true;
    if (items.empty()) {
        error = Malformed(what + " has an empty page");
        return false;
    }

    std::vector<size_t> cuts = Cuts(items, appending);
    if (level == 1 && cuts.empty() && parent.cells.empty()) {
        // Everything fits in the root: it takes the cells, and the tree is a level lower.
        parent.cells = std::move(items);
        parent.rightChild = rightmost;
        for (const BtreeNode& sibling : siblings)
            if (!FreePage(pager, sibling.page, error))
                return false;
        return true;
    }

    std::vector<uint32_t> pages;
    for (const BtreeNode& sibling : siblings)
        pages.push_back(sibling.page);
    for (; pages.size() > cuts.size() + 1; pages.pop_back())
        if (!FreePage(pager, pages.back(), error))
            return false;
    while (pages.size() < cuts.size() + 1) {
        uint32_t page = 0;
        if (!AllocatePage(pager, page, error))
            return false;
        pages.push_back(page);
    }

    std::vector<std::string> dividers;
    size_t begin = 0;
    for (size_t j = 0; j < pages.size(); ++j) {
        const bool cut = j < cuts.size();
        const size_t end = cut ? cuts[j] : items.size();
        BtreeNode out;
        out.page = pages[j];
        out.cells.assign(std::make_move_iterator(items.begin() + long(begin)),
                         std::make_move_iterator(items.begin() + long(end)));
        out.rightChild = cut ? LeftChild(items[end], order) : rightmost;
        if (!StoreNode(pager, out, error))
            return false;
        if (cut) {
            std::string& divider = dividers.emplace_back(std::move(items[end]));
            SetLeftChild(divider, pages[j], order);
        }
        begin = end + 1;
    }
    parent.cells.insert(parent.cells.begin() + long(first), std::make_move_iterator(dividers.begin()),
                        std::make_move_iterator(dividers.end()));
    parent.SetChild(first + dividers.size(), pages.back(), order);
    return true;
}

// A root that no longer fits: its cells go to a new page below it, its only child.
bool PushRootDown(Pager& pager, TreePath& path, std::string& error)
{
    PathLevel child;
    if (!AllocatePage(pager, child.node.page, error))
        return false;
    BtreeNode& root = path[0].node;
    child.node.cells = std::move(root.cells);
    child.node.rightChild = root.rightChild;
    child.changed = true;
    root.cells.clear();
    root.rightChild = child.node.page;
    path[0].slot = 0;
    path.insert(path.begin() + 1, std::move(child));
    return true;
}

} // namespace

bool LoadLevel(Pager& pager, TreePath& path, size_t level, const std::string& what, std::string& error)
{
    PathLevel& at = path[level];
    if (at.loaded)
        return true;
    at.loaded = LoadNode(pager, at.node.page, level == 0, what, at.node, error);
    return at.loaded;
}

bool CheckChild(Pager& pager, const TreePath& path, uint32_t page, const std::string& what, std::string& error)
{
    return CheckDescent(page, pager.PageCount(), path.size(), [&path](size_t i) { return path[i].node.page; }, what,
                        error);
}

bool Rebalance(Pager& pager, TreePath& path, bool appending, const std::string& what, std::string& error)
{
    for (size_t level = path.size(); level-- > 1;) {
        if (!path[level].changed)
            continue;
        const BtreeNode& node = path[level].node;
        const bool balanced = node.Fits() && !Underfull(node);
        if (!(balanced ? StoreNode(pager, node, error)
                       : BalanceSiblings(pager, path, level, appending, what, error)))
            return false;
    }
    if (!path[0].changed)
        return true;
    if (!path[0].node.Fits()
        && !(PushRootDown(pager, path, error) && BalanceSiblings(pager, path, 1, appending, what, error)))
        return false;
    return StoreNode(pager, path[0].node, error);
}

} // namespace v2
