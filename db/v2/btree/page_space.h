// The space inside one checked b-tree page, changed where the page lies: cells put into
// its free blocks and their bytes given back, linked into or out of the chain of cells,
// or the page packed anew. An edit that fits in its page changes that page alone, as
// the 2.8 engine's do; bytes given back are zeroed, so that nothing deleted stays inside
// a page.
#pragma once

#include "db/v2/btree/btree_page.h"

#include <cstdint>
#include <string>

namespace v2 {

// The bytes of the page's free blocks together.
uint32_t FreeBytes(const uint8_t* page, ByteOrder order);

// Gives [offset, offset + size) back to the free blocks, zeroed but for the block's own
// header, which keep their address order; a block joins those it touches.
void ReleaseSpace(uint8_t* page, ByteOrder order, uint16_t offset, uint16_t size);

// Takes size bytes from the end of the first free block that holds them; false when
// none does.
bool TakeSpace(uint8_t* page, ByteOrder order, uint16_t size, uint16_t& offset);

// Packs the cells (their offsets in key order; updated to where they go) from the header
// on, the rest of the page one zeroed free block.
void PackCells(uint8_t* page, ByteOrder order, uint16_t* offsets, int count);

// Links the cell at offset into the chain as slot of the cells (their offsets in key
// order, without it), or unlinks the cell of slot from it.
void LinkCell(uint8_t* page, ByteOrder order, const uint16_t* offsets, int count, int slot, uint16_t offset);
void UnlinkCell(uint8_t* page, ByteOrder order, const uint16_t* offsets, int count, int slot);

} // namespace v2
