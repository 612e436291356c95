// Decoding and checking one b-tree page (see btree_page.h).
#include "db/v2/btree/btree_page.h"

#include "db/v2/pages/format.h"

#include <algorithm>
#include <cstring>

namespace v2 {

namespace {

constexpr size_t kUnit = 4;  // cells and free blocks start at multiples of 4

std::string PageOf(uint32_t page, const std::string& what)
{
    return "page " + std::to_string(page) + " of " + what;
}

// Which 4-byte units of the page something already covers, a bit each.
class Coverage {
public:
    // False when a unit of the range was covered before.
    bool Cover(size_t offset, size_t length)
    {
        // Offset 20 with length 12 becomes units 5 to 7, which is mask 7 shifted left by 5. A
        // range that crosses a multiple of 64 units takes one turn of the loop for each word.
        size_t unit = offset / kUnit;
        const size_t end = (offset + length) / kUnit;
        while (unit < end) {
            const size_t bit = unit % 64;
            const size_t take = std::min<size_t>(64 - bit, end - unit);
            // Shifting a 64-bit value by 64 is undefined, so a full word gets its mask separately.
            const uint64_t mask = (take == 64 ? ~uint64_t(0) : ((uint64_t(1) << take) - 1)) << bit;
            uint64_t& word = m_words[unit / 64];
            // Units marked in earlier words stay marked after a failure, so the coverage is of no
            // use from then on; ReadPageLayout stops at the first false.
            if (word & mask)
                return false;
            word |= mask;
            m_units += take;
            unit += take;
        }
        return true;
    }
    // Cover counts no unit twice and ReadPageLayout passes no range that starts inside the page
    // header, so an equal count means that every unit is covered exactly once.
    bool Whole() const { return m_units == (kPageSize - kPageHeaderSize) / kUnit; }

private:
    uint64_t m_words[kPageSize / kUnit / 64] = {};
    size_t m_units = 0;
};

} // namespace

uint32_t CellSize(uint32_t payload)
{
    // Local payload is rounded up to a multiple of 4 (5 bytes take 8). A larger payload takes a
    // fixed size: the full local part and the overflow link.
    return uint32_t(kCellHeaderSize)
        + (payload <= kMaxLocalPayload ? (payload + 3) & ~3u : uint32_t(kMaxLocalPayload + kOverflowLinkSize));
}

uint32_t CellHeader::OverflowPages() const
{
    // Rounds up: one byte beyond the local part needs one page, kOverflowDataSize bytes still one,
    // and one byte more needs two.
    return Spills() ? uint32_t((Payload() - kMaxLocalPayload + kOverflowDataSize - 1) / kOverflowDataSize) : 0;
}

CellHeader ReadCellHeader(const uint8_t* cell, ByteOrder order)
{
    CellHeader header;
    header.leftChild = Get32(cell, order);
    // The high bytes of both sizes sit side by side at 8 and 9, apart from their low halves. A
    // high byte of 1 with a low half of 4464 makes 70000.
    header.keySize = Get16(cell + 4, order) + 65536u * cell[8];
    header.dataSize = Get16(cell + 10, order) + 65536u * cell[9];
    return header;
}

uint32_t OverflowHead(const uint8_t* cell, ByteOrder order)
{
    return ReadCellHeader(cell, order).Spills() ? Get32(cell + kCellHeaderSize + kMaxLocalPayload, order) : 0;
}

bool CheckDescent(uint32_t page, uint32_t pageCount, size_t depth, const std::function<uint32_t(size_t)>& pageAbove,
                  const std::string& what, std::string& error)
{
    // The bounds come first, so a bad number is reported as such together with the page that holds
    // it; at depth 0 there is none, and the tree itself is named.
    if (page < 2 || page > pageCount) {
        // The page that points to it, as the whole-file reader names it.
        const std::string from = depth > 0 ? PageOf(pageAbove(depth - 1), what) : what;
        error = Malformed(from + " points to page " + std::to_string(page) + ", "
                          + (page < 2 ? "which no b-tree can use" : "beyond the end of the file"));
        return false;
    }
    // The root has depth 0, so depths 0 to 39 pass and 40 is refused. This also bounds the loop
    // below.
    if (depth >= kMaxTreeDepth) {
        error = Malformed(what + " is deeper than any real file");
        return false;
    }
    for (size_t i = 0; i < depth; ++i)
        if (pageAbove(i) == page) {
            error = Malformed("page " + std::to_string(page) + " of " + what + " is used twice");
            return false;
        }
    return true;
}

std::string TreeName(uint32_t root)
{
    return "the b-tree at page " + std::to_string(root);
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
    // Such a page has no free block to account for its space, so the coverage check would reject
    // it. It counts as having no cells, which PageProblem accepts only for a root without a right
    // child.
    if (layout.Zeroed())
        return;

    Coverage coverage;
    for (uint16_t cell = layout.firstCell; cell != 0;) {
        layout.cellFaultOffset = cell;
        // The count is tested before the cell is stored, which keeps the write inside
        // layout.cells. The upper bound on the offset keeps the fixed fields read below inside the
        // page.
        if (layout.count == kMaxCellsPerPage || cell % kUnit != 0 || cell < kPageHeaderSize || cell > kPageSize - 16) {
            layout.cellFault = CellFault::BadOffset;
            break;
        }
        const uint8_t* c = p + cell;
        PageCell& decoded = layout.cells[layout.count];
        decoded.offset = cell;
        decoded.leftChild = Get32(c, order);
        decoded.keySize = Get16(c + 4, order) + 65536u * c[8];
        decoded.dataSize = Get16(c + 10, order) + 65536u * c[9];
        // Two 24-bit sizes cannot overflow 32 bits when added.
        const uint32_t size = CellSize(decoded.keySize + decoded.dataSize);
        if (cell + size > kPageSize) {
            layout.cellFault = CellFault::PastEnd;
            break;
        }
        // A link back to an earlier cell ends here too, because its units are already covered, so
        // the chain cannot loop.
        if (!coverage.Cover(cell, size)) {
            layout.cellFault = CellFault::Overlap;
            break;
        }
        // A page is interior when its right child is not 0, and its cells must agree. Decoding
        // goes on after a mismatch, and only the first one is kept.
        if (layout.mixedAt < 0 && (decoded.leftChild != 0) != (layout.rightChild != 0))
            layout.mixedAt = layout.count;
        ++layout.count;
        cell = Get16(c + 6, order);
    }
    if (layout.cellFault != CellFault::None)
        return;  // the space of the cells left out is unknown

    uint16_t previous = 0;
    for (uint16_t block = layout.firstFree; block != 0;) {
        layout.spaceFaultOffset = block;
        // Blocks must come in ascending order, which also ends any loop in their links. The last 4
        // bytes of the page are the latest place for a block's size and next link.
        if (block <= previous || block % kUnit != 0 || block < kPageHeaderSize || block > kPageSize - 4) {
            layout.spaceFault = SpaceFault::BlockOffset;
            return;
        }
        const uint16_t size = Get16(p + block, order);
        // Cover has to come last: it indexes its words by the range, which must be known to lie
        // within the page.
        if (size < 4 || size % kUnit != 0 || block + size > kPageSize || !coverage.Cover(block, size)) {
            layout.spaceFault = SpaceFault::BadBlock;
            return;
        }
        previous = block;
        block = Get16(p + block + 2, order);
    }
    // Even a gap of 4 bytes that belongs to no cell and no block is reported.
    if (!coverage.Whole())
        layout.spaceFault = SpaceFault::NotAddingUp;
}

std::string PageProblem(const PageLayout& layout, bool isRoot, const std::string& pageName)
{
    // The order of the tests decides which fault is named when a page has several. A mix found
    // before the chain broke off wins over the broken chain.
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

bool ParseBtreePage(const uint8_t* p, uint32_t number, ByteOrder order, bool isRoot, const std::string& what,
                    BtreePageCells& page, std::string& error)
{
    PageLayout layout;
    ReadPageLayout(p, order, layout);
    // The page's name is made only for a message.
    const bool sound = layout.mixedAt < 0 && layout.cellFault == CellFault::None
        && layout.spaceFault == SpaceFault::None && !(layout.count == 0 && (!isRoot || layout.rightChild != 0));
    // This condition must stay in step with PageProblem: a fault known only here would give an
    // error without a reason, and one known only there would let the page through.
    if (!sound) {
        error = Malformed(PageProblem(layout, isRoot, PageOf(number, what)));
        return false;
    }
    page.number = number;
    page.rightChild = layout.rightChild;
    page.count = layout.count;
    for (int i = 0; i < layout.count; ++i)
        page.offsets[i] = layout.cells[i].offset;
    return true;
}

} // namespace v2
