// Checking one b-tree page's layout before its cells are used, so that damaged bytes never lead a
// reader outside it (see btree_page.h).
#include "db/v2/btree/btree_page.h"

#include "db/v2/image/file_image.h"

#include <cstring>

namespace v2 {

namespace {

// Decodes the stored layout of b-tree pages and refuses any that does not add up. ParseBtreePage
// follows the cell list and then the free block list, marking the bytes each one claims, and
// accepts the page only if everything after the header is claimed exactly once. The sizes it
// relies on come from ReadCellHeader, which needs the file's byte order. CheckDescent does the
// same job for links between pages, before the page they name is read.
constexpr size_t kUnit = 4;  // cells and free blocks start at multiples of 4

std::string PageOf(uint32_t page, const std::string& what)
{
    return "page " + std::to_string(page) + " of " + what;
}

} // namespace

// Rounds a local payload up to a multiple of 4, so 5 bytes take 8. Any larger payload gives the
// same size: the full local part and the overflow link.
uint32_t CellSize(uint32_t payload)
{
    return uint32_t(kCellHeaderSize)
        + (payload <= kMaxLocalPayload ? (payload + 3) & ~3u : uint32_t(kMaxLocalPayload + kOverflowLinkSize));
}

// Rounds up: one byte beyond the local part needs one page, and one byte more than a full overflow
// page needs two.
uint32_t CellHeader::OverflowPages() const
{
    return Spills() ? uint32_t((Payload() - kMaxLocalPayload + kOverflowDataSize - 1) / kOverflowDataSize) : 0;
}

// Bytes 4 and 10 start the low 16 bits of the two sizes, bytes 8 and 9 hold their high parts: low
// 1 and high 1 make 65537. Bytes 6 and 7, the next cell's offset, are left to ParseBtreePage.
CellHeader ReadCellHeader(const uint8_t* cell, ByteOrder order)
{
    CellHeader header;
    header.leftChild = Get32(cell, order);
    header.keySize = Get16(cell + 4, order) + 65536u * cell[8];
    header.dataSize = Get16(cell + 10, order) + 65536u * cell[9];
    return header;
}

uint32_t OverflowHead(const uint8_t* cell, ByteOrder order)
{
    return ReadCellHeader(cell, order).Spills() ? Get32(cell + kCellHeaderSize + kMaxLocalPayload, order) : 0;
}

// depth is the number of pages above this one, and pageAbove is asked only for indexes below it.
// Page 0 fails the first test as well.
bool CheckDescent(uint32_t page, uint32_t pageCount, size_t depth, const std::function<uint32_t(size_t)>& pageAbove,
                  const std::string& what, std::string& error)
{
    if (page < 2 || page > pageCount) {
        error = Malformed(what + " points to page " + std::to_string(page) + ", which "
                          + (page < 2 ? "no b-tree can use" : "is not in the file"));
        return false;
    }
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

// One free block covers all usable space and every other field is 0. ParseBtreePage accepts such a
// page only as a root.
void FormatEmptyPage(uint8_t* page, ByteOrder order)
{
    std::memset(page, 0, kPageSize);
    Put16(page + 6, uint16_t(kPageHeaderSize), order);
    Put16(page + kPageHeaderSize, uint16_t(kUsableSpace), order);
}

bool ParseBtreePage(const uint8_t* p, uint32_t number, ByteOrder order, bool isRoot, const std::string& what,
                    BtreePageCells& page, std::string& error)
{
    page.number = number;
    page.count = 0;
    page.rightChild = Get32(p, order);
    uint16_t cell = Get16(p + 4, order);
    uint16_t freeBlock = Get16(p + 6, order);
    if (cell == 0 && freeBlock == 0) {
        // A page of zeros is taken as empty, but a scan through an empty non-root page fails.
        if (!isRoot || page.rightChild != 0) {
            error = Malformed(PageOf(number, what) + " is empty");
            return false;
        }
        return true;
    }

    // One flag for each 4-byte unit of the page.
    bool covered[kPageSize / kUnit] = {};
    size_t coveredUnits = 0;
    auto cover = [&](size_t offset, size_t length) {
        for (size_t unit = offset / kUnit; unit < (offset + length) / kUnit; ++unit) {
            if (covered[unit])
                return false;
            covered[unit] = true;
            ++coveredUnits;
        }
        return true;
    };

    while (cell != 0) {
        // The count test keeps offsets within its array. The offset tests come before the cell is
        // read, as its header alone takes 12 bytes.
        if (page.count == kMaxCellsPerPage || cell % kUnit != 0 || cell < kPageHeaderSize
            || cell > kPageSize - 16) {
            error = Malformed(PageOf(number, what) + " has a cell at a bad offset (" + std::to_string(cell) + ")");
            return false;
        }
        const uint8_t* c = p + cell;
        const uint32_t size = ReadCellHeader(c, order).Size();
        if (cell + size > kPageSize) {
            error = Malformed("a cell runs past the end of " + PageOf(number, what));
            return false;
        }
        // This also ends a list that links back to an earlier cell, whose units are already taken.
        // The size test has to come first, since cover would otherwise index past the array.
        if (!cover(cell, size)) {
            error = Malformed(PageOf(number, what) + " has overlapping cells");
            return false;
        }
        const bool interior = Get32(c, order) != 0;
        // A leaf has no right child and no left children; an interior page has both, in every
        // cell.
        if (interior != (page.rightChild != 0)) {
            error = Malformed(PageOf(number, what) + " mixes leaf and interior cells");
            return false;
        }
        page.offsets[page.count++] = cell;
        cell = Get16(c + 6, order);
    }
    if (page.count == 0 && (!isRoot || page.rightChild != 0)) {
        error = Malformed(PageOf(number, what) + " is empty");
        return false;
    }

    uint16_t previous = 0;
    while (freeBlock != 0) {
        // Free blocks must come in rising order, which also ends the loop; cells may lie anywhere,
        // as their list follows the keys.
        if (freeBlock <= previous || freeBlock % kUnit != 0 || freeBlock < kPageHeaderSize
            || freeBlock > kPageSize - 4) {
            error = Malformed(PageOf(number, what) + " has a free block at a bad offset (" + std::to_string(freeBlock) + ")");
            return false;
        }
        const uint16_t size = Get16(p + freeBlock, order);
        // 4 bytes are the least that hold a block's size and next offset. cover is asked last,
        // once the range is known to be inside the page.
        if (size < 4 || size % kUnit != 0 || freeBlock + size > kPageSize || !cover(freeBlock, size)) {
            error = Malformed(PageOf(number, what) + " has a bad free block at offset " + std::to_string(freeBlock));
            return false;
        }
        previous = freeBlock;
        freeBlock = Get16(p + freeBlock + 2, order);
    }
    // Overlaps have failed already, so an equal count means there are no gaps either: cells of 24
    // and 32 bytes need free blocks of exactly kUsableSpace - 56 in total.
    if (coveredUnits != kUsableSpace / kUnit) {
        error = Malformed("the free space of " + PageOf(number, what) + " does not add up");
        return false;
    }
    return true;
}

} // namespace v2
