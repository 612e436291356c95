// The header, cells and free blocks of one b-tree page, decoded and checked against
// the rules every reader relies on. A page that breaks them is decoded as far as its
// links can be followed, so that the strict reader, the rescue reader and the
// integrity check all see the same page, each deciding what the damage means.
#pragma once

#include <cstdint>
#include <string>

#include "db/v2/pages/format.h"

namespace v2 {

constexpr int kMaxCellsPerPage = int((kPageSize - kPageHeaderSize) / 16);

// The bytes a cell of this payload (key and data) takes on its page.
uint32_t CellBytes(uint32_t payload);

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

// Decodes the page; never reads outside its kPageSize bytes.
void ReadPageLayout(const uint8_t* page, ByteOrder order, PageLayout& layout);

// The first rule the page breaks, in the strict reader's words about pageName
// ("page 3 of table t"); empty when the page is sound. A non-root page, and an
// interior root, must hold at least one cell.
std::string PageProblem(const PageLayout& layout, bool isRoot, const std::string& pageName);

} // namespace v2
