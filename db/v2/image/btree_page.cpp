// Decoding one page of a whole file image for the strict reader, the rescue reader and the
// integrity check (see btree_page.h).
#include "db/v2/image/btree_page.h"

namespace v2 {

namespace {

constexpr size_t kUnit = 4;  // cells and free blocks start at multiples of 4

// Which 4-byte units of the page something already covers.
class Coverage {
public:
    // False when a unit of the range was covered before.
    bool Cover(size_t offset, size_t length)
    {
        // A clash leaves the units before it marked. That does no harm, as ReadPageLayout stops
        // using the coverage at the first failure.
        for (size_t unit = offset / kUnit; unit < (offset + length) / kUnit; ++unit) {
            if (m_covered[unit])
                return false;
            m_covered[unit] = true;
            ++m_units;
        }
        return true;
    }
    // A bare count is enough: no unit is counted twice, and both chains refuse offsets inside the
    // page header.
    bool Whole() const { return m_units == (kPageSize - kPageHeaderSize) / kUnit; }

private:
    bool m_covered[kPageSize / kUnit] = {};
    size_t m_units = 0;
};

} // namespace

uint32_t CellBytes(uint32_t payload)
{
    // A payload that fits is rounded up to a multiple of 4, so 5 bytes take 8. A larger one leaves
    // kMaxLocalPayload bytes here, plus 4 for the number of its first overflow page.
    return uint32_t(kCellHeaderSize) + (payload <= kMaxLocalPayload ? (payload + 3) & ~3u : uint32_t(kMaxLocalPayload) + 4);
}

void ReadPageLayout(const uint8_t* p, ByteOrder order, PageLayout& layout)
{
    layout.rightChild = Get32(p, order);
    layout.firstCell = Get16(p + 4, order);
    layout.firstFree = Get16(p + 6, order);
    layout.count = 0;
    layout.cellFault = CellFault::None;
    layout.mixedAt = -1;
    layout.spaceFault = SpaceFault::None;
    if (layout.Zeroed())
        return;

    Coverage coverage;
    for (uint16_t cell = layout.firstCell; cell != 0;) {
        layout.cellFaultOffset = cell;
        // These tests come before any read of the cell: they keep its first 16 bytes inside the
        // page and the count within the cells array.
        if (layout.count == kMaxCellsPerPage || cell % kUnit != 0 || cell < kPageHeaderSize || cell > kPageSize - 16) {
            layout.cellFault = CellFault::BadOffset;
            break;
        }
        const uint8_t* c = p + cell;
        PageCell& decoded = layout.cells[layout.count];
        decoded.offset = cell;
        decoded.leftChild = Get32(c, order);
        // Sizes have 24 bits, the high byte stored apart: low half 2 with c[8] = 1 makes 65538.
        // The sum of two such sizes cannot overflow 32 bits.
        decoded.keySize = Get16(c + 4, order) + 65536u * c[8];
        decoded.dataSize = Get16(c + 10, order) + 65536u * c[9];
        const uint32_t size = CellBytes(decoded.keySize + decoded.dataSize);
        if (cell + size > kPageSize) {
            layout.cellFault = CellFault::PastEnd;
            break;
        }
        // This also ends a chain that links back to an earlier cell, since that cell's units are
        // already covered.
        if (!coverage.Cover(cell, size)) {
            layout.cellFault = CellFault::Overlap;
            break;
        }
        // A nonzero child marks an interior cell, a nonzero right child an interior page. A
        // mismatch is only noted, and decoding goes on.
        if (layout.mixedAt < 0 && (decoded.leftChild != 0) != (layout.rightChild != 0))
            layout.mixedAt = layout.count;
        // Counted only once every check has passed, so a slot filled from a faulty cell stays
        // outside count.
        ++layout.count;
        cell = Get16(c + 6, order);
    }
    if (layout.cellFault != CellFault::None)
        return;  // the space of the cells left out is unknown

    uint16_t previous = 0;
    for (uint16_t block = layout.firstFree; block != 0;) {
        layout.spaceFaultOffset = block;
        // Free blocks must come in rising order, which also keeps their list from looping.
        if (block <= previous || block % kUnit != 0 || block < kPageHeaderSize || block > kPageSize - 4) {
            layout.spaceFault = SpaceFault::BlockOffset;
            return;
        }
        const uint16_t size = Get16(p + block, order);
        // Cover comes last because it indexes by offset and needs the range already known to lie
        // within the page.
        if (size < 4 || size % kUnit != 0 || block + size > kPageSize || !coverage.Cover(block, size)) {
            layout.spaceFault = SpaceFault::BadBlock;
            return;
        }
        previous = block;
        block = Get16(p + block + 2, order);
    }
    // Nothing overlaps by now, so a shortfall means units that neither a cell nor a free block
    // accounts for.
    if (!coverage.Whole())
        layout.spaceFault = SpaceFault::NotAddingUp;
}

std::string PageProblem(const PageLayout& layout, bool isRoot, const std::string& pageName)
{
    // The order of the checks decides which problem is named when a page has several; mixed kinds
    // go before a broken cell chain.
    if (layout.mixedAt >= 0)
        return pageName + " mixes leaf and interior cells";
    switch (layout.cellFault) {
    case CellFault::BadOffset:
        return pageName + " has a cell at a bad offset (" + std::to_string(layout.cellFaultOffset) + ")";
    case CellFault::PastEnd:
        return "a cell runs past the end of " + pageName;
    case CellFault::Overlap:
        return pageName + " has overlapping cells";
    case CellFault::None:
        break;
    }
    // A scan through an empty non-root page fails.
    if (layout.count == 0 && (!isRoot || layout.rightChild != 0))
        return pageName + " is empty";
    switch (layout.spaceFault) {
    case SpaceFault::BlockOffset:
        return pageName + " has a free block at a bad offset (" + std::to_string(layout.spaceFaultOffset) + ")";
    case SpaceFault::BadBlock:
        return pageName + " has a bad free block at offset " + std::to_string(layout.spaceFaultOffset);
    case SpaceFault::NotAddingUp:
        return "the free space of " + pageName + " does not add up";
    case SpaceFault::None:
        break;
    }
    return "";
}

} // namespace v2
