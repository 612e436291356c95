// The layout of one b-tree page: decoding its header, cells and free blocks, checking
// the page before any of its cells is used, so that damaged bytes can never lead a
// reader outside it, and reading the fixed fields of a cell. Every reader of pages
// shares it: the b-trees a statement reads, the whole-file image, the rescue read and
// the integrity check.
#pragma once

#include "db/v2/pages/format.h"

#include <cstdint>
#include <functional>
#include <string>

namespace v2 {

constexpr int kMaxCellsPerPage = int((kPageSize - kPageHeaderSize) / 16);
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

struct PageCell {
    uint16_t offset = 0;
    uint32_t leftChild = 0;
    uint32_t keySize = 0;
    uint32_t dataSize = 0;
};

// What stops the chain of cells before its end.
enum class CellFault { None, BadOffset, PastEnd, Overlap };
// What keeps the cells and free blocks from covering the page exactly once.
enum class SpaceFault { None, BlockOffset, BadBlock, NotAddingUp };

struct PageLayout {
    uint32_t rightChild = 0;
    uint16_t firstCell = 0;
    uint16_t firstFree = 0;
    int count = 0;                       // the cells decoded, in key (link) order
    PageCell cells[kMaxCellsPerPage];
    CellFault cellFault = CellFault::None;
    uint16_t cellFaultOffset = 0;        // the offset of the cell the chain stops at
    int mixedAt = -1;                    // the first cell whose kind (leaf, interior) differs from the page's
    SpaceFault spaceFault = SpaceFault::None;
    uint16_t spaceFaultOffset = 0;       // the free block at fault

    // First-cell and first-free offsets both 0, as on a page of zeros: taken as empty.
    bool Zeroed() const { return firstCell == 0 && firstFree == 0; }
};

// Decodes the page as far as its links can be followed, never reading outside its
// kPageSize bytes, so that the strict reader, the rescue reader and the integrity check
// all see the same page, each deciding what the damage means.
void ReadPageLayout(const uint8_t* page, ByteOrder order, PageLayout& layout);

// The first rule the page breaks, in the strict reader's words about pageName
// ("page 3 of table t"); empty when the page is sound. A non-root page, and an
// interior root, must hold at least one cell.
std::string PageProblem(const PageLayout& layout, bool isRoot, const std::string& pageName);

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


} // namespace v2
