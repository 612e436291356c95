// Whole trees: made empty, emptied, dropped (declared in btree_edit.h).
#include "db/v2/btree/btree_edit.h"

#include "db/v2/pages/format.h"
#include "db/v2/btree/btree_node.h"
#include "db/v2/btree/edit_scope.h"
#include "db/v2/pages/free_list.h"
#include "db/v2/btree/payload.h"

#include <unordered_set>
#include <vector>

namespace v2 {

namespace {


// Every page of the tree below the root and every overflow page, each checked to be
// reached once, so that damage can neither loop the walk nor free a page twice.
bool PagesBelowRoot(Pager& pager, uint32_t root, std::vector<uint32_t>& pages, std::string& error)
{
    const std::string what = TreeName(root);
    const ByteOrder order = pager.Order();
    // The root starts out as seen, so a link back to it counts as a second use. It is not put into
    // pages: the callers decide what becomes of it.
    std::unordered_set<uint32_t> seen{root};
    // Tree pages and overflow pages share one set, so a page used both as a node and in a chain is
    // caught as well.
    auto claim = [&](uint32_t page) {
        if (seen.insert(page).second)
            return true;
        error = Malformed("page " + std::to_string(page) + " of " + what + " is used twice");
        return false;
    };
    struct Pending {
        uint32_t page;
        size_t depth;
    };
    // The walk keeps its own stack instead of recursing, and each entry carries its depth for
    // CheckDescent.
    std::vector<Pending> pending{{root, 0}};
    std::vector<uint32_t> chain;
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        // The pages above are in seen already: only the file's bounds and the depth are left.
        const auto noneAbove = [](size_t) { return 0u; };
        BtreeNode node;
        if (!CheckDescent(next.page, pager.PageCount(), next.depth, noneAbove, what, error)
            || !LoadNode(pager, next.page, next.page == root, what, node, error))
            return false;
        // One turn more than there are cells: the last slot has no cell, only the right child.
        for (size_t slot = 0; slot <= node.cells.size(); ++slot) {
            if (slot < node.cells.size()) {
                if (!CellChain(pager, reinterpret_cast<const uint8_t*>(node.cells[slot].data()), chain, error))
                    return false;
                for (uint32_t page : chain)
                    if (!claim(page))
                        return false;
                pages.insert(pages.end(), chain.begin(), chain.end());
            }
            const uint32_t child = node.Child(slot, order);
            // The children of a leaf are all 0. Claiming them would report page 0 as used twice.
            if (node.IsLeaf())
                continue;
            // The number is checked against the file's bounds only when it is taken off the stack.
            // A bad one may be in pages by then, but the walk fails and its caller frees nothing.
            if (!claim(child))
                return false;
            pages.push_back(child);
            pending.push_back({child, next.depth + 1});
        }
    }
    return true;
}

bool FreeBelowRoot(Pager& pager, uint32_t root, std::string& error)
{
    // The pages are all collected before the first is freed, so damage anywhere in the tree stops
    // the call while the tree is still whole.
    std::vector<uint32_t> pages;
    if (!PagesBelowRoot(pager, root, pages, error))
        return false;
    for (uint32_t page : pages)
        if (!FreePage(pager, page, error))
            return false;
    return true;
}

bool MakeEmpty(Pager& pager, uint32_t root, std::string& error)
{
    // The root keeps its page number, so whatever refers to the tree by that number still finds
    // it.
    uint8_t* bytes = pager.Write(root, error);
    if (bytes)
        FormatEmptyPage(bytes, pager.Order());
    return bytes != nullptr;
}

} // namespace

bool BtreeCreate(Pager& pager, uint32_t& root, std::string& error)
{
    EditScope scope(pager);
    // AllocatePage sets root, which MakeEmpty then formats. If either fails, the allocation is
    // rolled back and root must not be used.
    return scope.Finish(AllocatePage(pager, root, error) && MakeEmpty(pager, root, error));
}

bool BtreeDrop(Pager& pager, uint32_t root, std::string& error)
{
    if (root == kMasterRoot) {
        error = "the b-tree at page 2 holds the schema and cannot be dropped";
        return false;
    }
    EditScope scope(pager);
    // The root goes last, since the walk starts from it.
    return scope.Finish(FreeBelowRoot(pager, root, error) && FreePage(pager, root, error));
}

bool BtreeClear(Pager& pager, uint32_t root, std::string& error)
{
    EditScope scope(pager);
    // Emptying the root first would erase the cells and child links that lead to the pages to be
    // freed.
    return scope.Finish(FreeBelowRoot(pager, root, error) && MakeEmpty(pager, root, error));
}

} // namespace v2
