// The space inside one b-tree page (see page_space.h).
#include "db/v2/btree/page_space.h"

#include "db/v2/pages/format.h"

#include <cstring>

namespace v2 {

namespace {

constexpr size_t kFirstCellOffset = 4;
constexpr size_t kFirstFreeOffset = 6;
// This one counts from the start of a cell, while the two above count from the start of the page.
// A free block has its size at 0 and its next link at 2.
constexpr size_t kNextCellOffset = 6;

} // namespace

// Follows the links unchecked, so the page must have passed its check. The sum may be spread over
// several blocks, and TakeSpace can fail for a size below it.
uint32_t FreeBytes(const uint8_t* page, ByteOrder order)
{
    uint32_t free = 0;
    for (uint16_t block = Get16(page + kFirstFreeOffset, order); block != 0; block = Get16(page + block + 2, order))
        free += Get16(page + block, order);
    return free;
}

// Keeps the list in ascending order and merges neighbours. With blocks at 100 (20 bytes) and 160
// (40 bytes), releasing 40 bytes at 120 first absorbs the block at 160, then grows the one at 100
// to 100 bytes.
void ReleaseSpace(uint8_t* page, ByteOrder order, uint16_t offset, uint16_t size)
{
    uint8_t* link = page + kFirstFreeOffset;  // what points to the block after the space
    uint16_t before = 0;
    uint16_t after = Get16(link, order);
    while (after != 0 && after < offset) {
        before = after;
        link = page + after + 2;
        after = Get16(link, order);
    }
    std::memset(page + offset, 0, size);
    uint16_t next = after;
    if (after != 0 && offset + size == after) {
        size = uint16_t(size + Get16(page + after, order));
        next = Get16(page + after + 2, order);
        // The absorbed block's size and link would otherwise stay behind as stray bytes inside the
        // free space.
        std::memset(page + after, 0, 4);
    }
    // The block before is already linked, so only its size and next link change.
    if (before != 0 && before + Get16(page + before, order) == offset) {
        Put16(page + before, uint16_t(Get16(page + before, order) + size), order);
        Put16(page + before + 2, next, order);
        return;
    }
    Put16(page + offset, size, order);
    Put16(page + offset + 2, next, order);
    Put16(link, offset, order);
}

// Takes the first block that is large enough. Taking 16 bytes from a block of 40 at 200 leaves 24
// there and gives offset 224, so the block's header and the link to it stay put. The space is not
// cleared: a block taken whole still has its old size and link. On failure the page is unchanged.
bool TakeSpace(uint8_t* page, ByteOrder order, uint16_t size, uint16_t& offset)
{
    uint8_t* link = page + kFirstFreeOffset;
    for (uint16_t block = Get16(link, order); block != 0; block = Get16(link, order)) {
        const uint16_t room = Get16(page + block, order);
        if (room >= size) {
            // The end of the block, or the whole block, which then leaves the list.
            if (room == size)
                Put16(link, Get16(page + block + 2, order), order);
            else
                Put16(page + block, uint16_t(room - size), order);
            offset = uint16_t(block + room - size);
            return true;
        }
        link = page + block + 2;
    }
    return false;
}

void PackCells(uint8_t* page, ByteOrder order, uint16_t* offsets, int count)
{
    // Cells may move onto places that others still occupy, so they are read from a copy.
    uint8_t before[kPageSize];
    std::memcpy(before, page, kPageSize);
    // The right child in the first 4 bytes is kept.
    std::memset(page + kFirstCellOffset, 0, kPageSize - kFirstCellOffset);
    uint16_t at = uint16_t(kPageHeaderSize);
    for (int i = 0; i < count; ++i) {
        const uint16_t size = uint16_t(ReadCellHeader(before + offsets[i], order).Size());
        std::memcpy(page + at, before + offsets[i], size);
        // The caller's offsets are updated in place and stay in key order.
        offsets[i] = at;
        at = uint16_t(at + size);
        Put16(page + offsets[i] + kNextCellOffset, i + 1 < count ? at : uint16_t(0), order);
    }
    Put16(page + kFirstCellOffset, count > 0 ? uint16_t(kPageHeaderSize) : uint16_t(0), order);
    if (at < kPageSize) {
        Put16(page + kFirstFreeOffset, at, order);
        Put16(page + at, uint16_t(kPageSize - at), order);
    }
}

// offsets must not contain the new cell yet, and the caller adds it afterwards. With cells A and
// B, slot 1 links the new cell to B and A to the new cell; slot == count appends.
void LinkCell(uint8_t* page, ByteOrder order, const uint16_t* offsets, int count, int slot, uint16_t offset)
{
    Put16(page + offset + kNextCellOffset, slot < count ? offsets[slot] : uint16_t(0), order);
    Put16(slot == 0 ? page + kFirstCellOffset : page + offsets[slot - 1] + kNextCellOffset, offset, order);
}

// Here offsets must still contain the cell. Its space is not freed; that is left to ReleaseSpace.
void UnlinkCell(uint8_t* page, ByteOrder order, const uint16_t* offsets, int count, int slot)
{
    const uint16_t next = slot + 1 < count ? offsets[slot + 1] : uint16_t(0);
    Put16(slot == 0 ? page + kFirstCellOffset : page + offsets[slot - 1] + kNextCellOffset, next, order);
}

} // namespace v2
