// The layout of one b-tree page: checking a page before any of its cells is used, so
// that damaged bytes can never lead a reader outside the page, and reading the fixed
// fields of a cell. The whole-file reader and the page-at-a-time b-trees share it.
#pragma once

#include "db/v2/pages/format.h"

#include <cstdint>
#include <functional>
#include <string>

namespace v2 {

constexpr int kMaxCellsPerPage = int((kPageSize - kPageHeaderSize) / 16);
constexpr uint32_t kUsableSpace = uint32_t(kPageSize - kPageHeaderSize);  // for cells and free blocks
constexpr size_t kOverflowLinkSize = 4;
// A file of the largest page count has trees of about 30 levels; deeper is damage.
constexpr size_t kMaxTreeDepth = 40;

// The space a cell with this much payload takes on its page.
uint32_t CellSize(uint32_t payload);

// The cells of a checked page, in key order.
struct BtreePageCells {
    uint32_t number = 0;
    uint32_t rightChild = 0;  // 0 on a leaf
    int count = 0;
    uint16_t offsets[kMaxCellsPerPage];

    bool IsLeaf() const { return rightChild == 0; }
};

// Checks a page as the engine does when it loads one: cells and free blocks at valid
// offsets covering the page exactly once, all cells leaf or all interior, and (but
// for an empty root) at least one cell. what names the tree in messages.
bool ParseBtreePage(const uint8_t* bytes, uint32_t number, ByteOrder order, bool isRoot, const std::string& what,
                    BtreePageCells& page, std::string& error);

// The fixed fields of a cell.
struct CellHeader {
    uint32_t leftChild = 0;
    uint32_t keySize = 0;
    uint32_t dataSize = 0;

    uint32_t Payload() const { return keySize + dataSize; }
    bool Spills() const { return Payload() > kMaxLocalPayload; }
    uint32_t LocalSize() const { return Spills() ? uint32_t(kMaxLocalPayload) : Payload(); }
    uint32_t Size() const { return CellSize(Payload()); }
    // The pages of the overflow chain.
    uint32_t OverflowPages() const;
};

CellHeader ReadCellHeader(const uint8_t* cell, ByteOrder order);
// The first overflow page of a cell, 0 when its payload does not spill.
uint32_t OverflowHead(const uint8_t* cell, ByteOrder order);

// Whether a walk down a tree may go on to page from the depth pages above it
// (pageAbove(0) the root): a page of the file but page 1, not deeper than any real
// tree, and none of the pages above, which would make the walk go round in circles.
bool CheckDescent(uint32_t page, uint32_t pageCount, size_t depth, const std::function<uint32_t(size_t)>& pageAbove,
                  const std::string& what, std::string& error);

// How messages name the b-tree rooted at a page.
std::string TreeName(uint32_t root);

// An empty root page: no cells, one free block over the whole page.
void FormatEmptyPage(uint8_t* page, ByteOrder order);

} // namespace v2
