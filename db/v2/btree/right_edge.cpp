// The way down a tree's right edge, kept while its pages stay (see right_edge.h).
#include "db/v2/btree/right_edge.h"

#include "db/v2/btree/checked_page.h"
#include "db/v2/btree/payload.h"

namespace v2 {

namespace {

constexpr size_t kKeptEdges = 16;

struct KeptEdge {
    const Pager* pager = nullptr;  // none: the slot is free
    uint32_t root = 0;
    RightEdge edge;
};

// Versions are unique in the process, so a way kept for a pager since gone never
// matches the pages of another at its address.
KeptEdge& SlotOf(uint32_t root)
{
    thread_local KeptEdge kept[kKeptEdges];
    return kept[root % kKeptEdges];
}

KeptEdge* Find(const Pager& pager, uint32_t root)
{
    KeptEdge& slot = SlotOf(root);
    return slot.pager == &pager && slot.root == root ? &slot : nullptr;
}

bool Unchanged(Pager& pager, const RightEdge::Level& level)
{
    std::string ignored;
    uint64_t version = 0;
    return pager.Read(level.page, ignored, &version) && version == level.version;
}

} // namespace

const RightEdge* KeptRightEdge(Pager& pager, uint32_t root)
{
    KeptEdge* kept = Find(pager, root);
    if (!kept)
        return nullptr;
    for (const RightEdge::Level& level : kept->edge.levels)
        if (!Unchanged(pager, level)) {
            kept->pager = nullptr;
            return nullptr;
        }
    return &kept->edge;
}

void KeepRightEdge(Pager& pager, uint32_t root, RightEdge edge)
{
    KeptEdge& slot = SlotOf(root);
    slot.pager = &pager;
    slot.root = root;
    slot.edge = std::move(edge);
}

void RefreshRightEdge(Pager& pager, uint32_t root, std::string_view key)
{
    KeptEdge* kept = Find(pager, root);
    if (!kept)
        return;
    // The pages above are checked when the way is next taken.
    std::string ignored;
    if (!pager.Read(kept->edge.levels.back().page, ignored, &kept->edge.levels.back().version)) {
        kept->pager = nullptr;
        return;
    }
    kept->edge.key.assign(key.data(), key.size());
}

bool LastKeyOnRightEdge(Pager& pager, uint32_t root, const std::string& what, bool& known, bool& empty,
                        std::string& key, std::string& error)
{
    const RightEdge* edge = KeptRightEdge(pager, root);
    known = edge != nullptr;
    empty = false;
    key.clear();
    if (!edge)
        return true;
    BtreePageCells cells;
    const uint8_t* bytes = ReadCheckedPage(pager, edge->levels.back().page, edge->levels.size() == 1, what, cells, error);
    if (!bytes)
        return false;
    empty = cells.count == 0;
    if (empty)
        return true;
    const uint8_t* cell = bytes + cells.offsets[cells.count - 1];
    return ReadPayload(pager, cell, 0, ReadCellHeader(cell, pager.Order()).keySize, key, error);
}

} // namespace v2
