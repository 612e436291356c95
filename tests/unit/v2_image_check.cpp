/*
 * Checks the structure of a version-2 database image and collects the problems it finds as text.
 * The constructor checks page 1 and finds the byte order; ReadTree then walks one b-tree and
 * returns its entries in key order, and ReadFreeList walks the free list. Both mark the pages they
 * reach in m_used, so a page claimed twice is a problem. CheckAllPagesUsed has to come last, after
 * every tree and the free list have been read. RecordFields stands apart and splits one record
 * into its fields.
 */
#include "v2_image_check.h"

#include <cstring>

namespace v2test {

namespace {

// The root is at depth 1. A page deeper than this is neither read nor marked as used.
constexpr int kMaxDepth = 32;

// Compares as unsigned bytes, and a key that begins another comes first: ab before abc. Equal keys
// give false, so ReadPage reports a duplicate as out of order.
bool KeyLess(const std::string& a, const std::string& b)
{
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return order < 0 || (order == 0 && a.size() < b.size());
}

bool AllZero(const uint8_t* p, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

ImageCheck::ImageCheck(std::string image, bool zeroUnused)
    : m_image(std::move(image)), m_zeroUnused(zeroUnused)
{
    // Points into m_image, so the image must not change after this.
    m_bytes = reinterpret_cast<const uint8_t*>(m_image.data());
    // One entry more than there are pages, since pages are numbered from 1 and entry 0 stays
    // unused.
    m_used.assign(PageCount() + 1, false);
    if (PageCount() < 2 || m_image.size() % v2::kPageSize != 0) {
        Problem("the image is not a whole number of pages, at least two");
        return;
    }
    if (std::memcmp(m_bytes, v2::kHeaderText, sizeof v2::kHeaderText) != 0)
        Problem("page 1 lacks the header text");
    // The magic number is tried in both byte orders, and the one that fits is used for every
    // number read later.
    if (v2::Get32(m_bytes + v2::kMagicOffset, v2::ByteOrder::Little) == v2::kMagic)
        m_order = v2::ByteOrder::Little;
    else if (v2::Get32(m_bytes + v2::kMagicOffset, v2::ByteOrder::Big) == v2::kMagic)
        m_order = v2::ByteOrder::Big;
    else
        Problem("page 1 lacks the magic number");
    if (m_zeroUnused && !AllZero(m_bytes + v2::kMetaOffset + 4 * v2::kMetaCount,
                                 v2::kPageSize - v2::kMetaOffset - 4 * v2::kMetaCount))
        Problem("page 1 has bytes after the meta values");
    m_used[1] = true;
}

int32_t ImageCheck::Meta(int index) const
{
    return int32_t(v2::Get32(m_bytes + v2::kMetaOffset + 4 * index, m_order));
}

void ImageCheck::Problem(const std::string& text)
{
    m_problems += text + "\n";
}

// Claims a page for one purpose. Page 1 is never a valid target. On false the caller must not
// follow the page, which also ends a chain or tree that leads back to itself.
bool ImageCheck::Use(uint32_t page, const char* what)
{
    if (page < 2 || page > PageCount()) {
        Problem(std::string(what) + " page " + std::to_string(page) + " is out of range");
        return false;
    }
    if (m_used[page]) {
        Problem(std::string(what) + " page " + std::to_string(page) + " is used twice");
        return false;
    }
    m_used[page] = true;
    return true;
}

std::string ImageCheck::Payload(const uint8_t* cell, uint32_t page, size_t total)
{
    const size_t local = std::min(total, v2::kMaxLocalPayload);
    std::string payload(reinterpret_cast<const char*>(cell + v2::kCellHeaderSize), local);
    if (total <= v2::kMaxLocalPayload)
        return payload;
    uint32_t next = v2::Get32(cell + v2::kCellHeaderSize + v2::kMaxLocalPayload, m_order);
    // Rounds up: one byte beyond the local part needs one overflow page, and so does exactly
    // kOverflowDataSize; one byte more needs two.
    const size_t expectedPages = (total - v2::kMaxLocalPayload + v2::kOverflowDataSize - 1) / v2::kOverflowDataSize;
    size_t pages = 0;
    // Stops once the payload is complete. A next page still set then means the chain is too long,
    // and a chain that ends early gives too few pages.
    while (next != 0 && payload.size() < total) {
        if (!Use(next, "overflow"))
            return payload;
        const uint8_t* overflow = Page(next);
        const size_t take = std::min(total - payload.size(), v2::kOverflowDataSize);
        payload.append(reinterpret_cast<const char*>(overflow + 4), take);
        if (m_zeroUnused && !AllZero(overflow + 4 + take, v2::kOverflowDataSize - take))
            Problem("overflow page " + std::to_string(next) + " has bytes after the payload");
        ++pages;
        next = v2::Get32(overflow, m_order);
    }
    if (pages != expectedPages || next != 0)
        Problem("an overflow chain of page " + std::to_string(page) + " has the wrong length");
    return payload;
}

// Walks the subtree in key order: for each cell its left child, then the cell, and at the end the
// right child. Entries are appended to out, which is shared by the whole tree.
void ImageCheck::ReadPage(uint32_t page, int depth, bool isRoot, std::vector<TreeEntry>& out)
{
    const std::string where = "page " + std::to_string(page);
    if (depth > kMaxDepth || !Use(page, "b-tree"))
        return;
    const uint8_t* p = Page(page);
    // Counts how often each byte of the page is claimed by the header, a cell or a free block. At
    // the end each count must be 1.
    std::vector<uint8_t> cover(v2::kPageSize, 0);
    for (size_t i = 0; i < v2::kPageHeaderSize; ++i)
        cover[i] = 1;
    auto coverRange = [&](size_t begin, size_t length) {
        for (size_t i = begin; i < begin + length && i < v2::kPageSize; ++i)
            ++cover[i];
    };

    const uint32_t right = v2::Get32(p, m_order);
    size_t cellOffset = v2::Get16(p + 4, m_order);
    int cells = 0;
    while (cellOffset != 0) {
        // The limit on cells also ends a chain of offsets that runs in a circle: after 64 cells
        // any further offset is a problem.
        if (cellOffset % 4 != 0 || cellOffset < v2::kPageHeaderSize || cellOffset > 1008 || cells > 63) {
            Problem(where + ": bad cell offset " + std::to_string(cellOffset));
            return;
        }
        const uint8_t* cell = p + cellOffset;
        const uint32_t left = v2::Get32(cell, m_order);
        // Sizes have 24 bits, the low 16 in one field and the high 8 in a separate byte. A low
        // part of 16 with a high byte of 1 gives 65552.
        const size_t keySize = v2::Get16(cell + 4, m_order) + 65536u * cell[8];
        const size_t dataSize = v2::Get16(cell + 10, m_order) + 65536u * cell[9];
        const size_t total = keySize + dataSize;
        // A payload that fits is padded to a multiple of 4, so 5 bytes take 8. A larger one takes
        // the full local part and 4 bytes for the first overflow page's number.
        const size_t used = total <= v2::kMaxLocalPayload ? (total + 3) & ~size_t(3) : v2::kMaxLocalPayload + 4;
        const size_t cellSize = v2::kCellHeaderSize + used;
        if (cellOffset + cellSize > v2::kPageSize) {
            Problem(where + ": a cell runs past the page");
            return;
        }
        coverRange(cellOffset, cellSize);
        if (m_zeroUnused && total <= v2::kMaxLocalPayload
            && !AllZero(cell + v2::kCellHeaderSize + total, used - total))
            Problem(where + ": cell padding is not zero");
        // A page is either a leaf, with no children at all, or interior, with a left child for
        // each cell and a right child.
        if ((left == 0) != (right == 0))
            Problem(where + ": mixes leaf and interior cells");
        if (left != 0)
            ReadPage(left, depth + 1, false, out);
        const std::string payload = Payload(cell, page, total);
        // The payload is shorter than its stated size when the overflow chain breaks off. The size
        // is tested because substr throws when it starts past the end.
        TreeEntry entry{payload.substr(0, keySize), payload.size() > keySize ? payload.substr(keySize) : std::string()};
        // The last entry may come from another page, so the order is checked across the whole tree
        // and not just within a page.
        if (!out.empty() && !KeyLess(out.back().key, entry.key))
            Problem(where + ": key out of order");
        out.push_back(std::move(entry));
        ++cells;
        cellOffset = v2::Get16(cell + 6, m_order);
    }

    size_t freeOffset = v2::Get16(p + 6, m_order);
    size_t previousFree = 0;
    while (freeOffset != 0) {
        // Free blocks must come in rising order, which also keeps this loop from running in a
        // circle.
        if (freeOffset % 4 != 0 || freeOffset < v2::kPageHeaderSize || freeOffset > 1020 || freeOffset <= previousFree) {
            Problem(where + ": bad free block offset " + std::to_string(freeOffset));
            return;
        }
        const size_t size = v2::Get16(p + freeOffset, m_order);
        if (size < 4 || freeOffset + size > v2::kPageSize) {
            Problem(where + ": bad free block size");
            return;
        }
        coverRange(freeOffset, size);
        if (m_zeroUnused && !AllZero(p + freeOffset + 4, size - 4))
            Problem(where + ": free space is not zero");
        previousFree = freeOffset;
        freeOffset = v2::Get16(p + freeOffset + 2, m_order);
    }
    // Reports only the first wrong byte, so one misplaced cell does not give hundreds of lines.
    for (size_t i = 0; i < v2::kPageSize; ++i)
        if (cover[i] != 1) {
            Problem(where + ": byte " + std::to_string(i) + (cover[i] ? " used twice" : " unused"));
            break;
        }
    // Only a root may be without cells; that is an empty tree.
    if (cells == 0 && !isRoot)
        Problem(where + ": a non-root page without cells");
    if (right != 0) {
        if (cells == 0)
            Problem(where + ": an interior page without cells");
        ReadPage(right, depth + 1, false, out);
    } else if (m_leafDepth == 0) {
        // The first leaf sets the depth that the tree's other leaves must have. 0 means none seen
        // yet, as depths start at 1.
        m_leafDepth = depth;
    } else if (m_leafDepth != depth) {
        Problem(where + ": a leaf at depth " + std::to_string(depth) + ", others at " + std::to_string(m_leafDepth));
    }
}

std::vector<TreeEntry> ImageCheck::ReadTree(uint32_t root)
{
    std::vector<TreeEntry> entries;
    // The leaf depth starts anew for each tree, but m_used does not, so reading the same root
    // twice is reported as a page used twice.
    m_leafDepth = 0;
    ReadPage(root, 1, true, entries);
    return entries;
}

void ImageCheck::ReadFreeList()
{
    uint32_t trunk = v2::Get32(m_bytes + v2::kFreeListOffset, m_order);
    const uint32_t counted = v2::Get32(m_bytes + v2::kFreeCountOffset, m_order);
    uint32_t found = 0;
    while (trunk != 0 && found <= PageCount()) {
        if (!Use(trunk, "free-list trunk"))
            return;
        ++found;
        const uint8_t* p = Page(trunk);
        const uint32_t leaves = v2::Get32(p + 4, m_order);
        // An 8-byte header and 254 page numbers of 4 bytes fill 1024 bytes. The limit also keeps
        // the loop and the zero check below within the page.
        if (leaves > 254) {
            Problem("free-list trunk " + std::to_string(trunk) + " has too many leaves");
            return;
        }
        for (uint32_t i = 0; i < leaves; ++i) {
            const uint32_t leaf = v2::Get32(p + 8 + 4 * i, m_order);
            // Trunks and leaves both count towards the total on page 1. A leaf that is refused is
            // not counted, so the totals may differ as well.
            if (Use(leaf, "free-list leaf"))
                ++found;
        }
        if (m_zeroUnused && !AllZero(p + 8 + 4 * leaves, v2::kPageSize - 8 - 4 * leaves))
            Problem("free-list trunk " + std::to_string(trunk) + " has bytes after its leaves");
        trunk = v2::Get32(p, m_order);
    }
    if (found != counted)
        Problem("the free list holds " + std::to_string(found) + " pages, page 1 counts " + std::to_string(counted));
}

void ImageCheck::CheckAllPagesUsed()
{
    for (uint32_t page = 2; page <= PageCount(); ++page)
        if (!m_used[page])
            Problem("page " + std::to_string(page) + " is never used");
}

// A record starts with one offset for each field and one for the end, counted from the record's
// start. The fields ab and c give the offsets 3, 5, 6 and then abc, 6 bytes in all.
std::vector<std::string> RecordFields(const std::string& record)
{
    std::vector<std::string> fields;
    if (record.empty())
        return fields;
    const size_t size = record.size();
    // The record's whole size sets the width of its offsets: 1 byte up to 255, 2 from 256, 3 from
    // 65536.
    const size_t width = size < 256 ? 1 : size < 65536 ? 2 : 3;
    auto offsetAt = [&](size_t index) {
        size_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= size_t(uint8_t(record[index * width + i])) << (8 * i);
        return value;
    };
    // The first field begins right after the offsets, so its position gives their number. In the
    // example 3 / 1 - 1 makes 2 fields, and field 0 runs from 3 to 5.
    const size_t count = offsetAt(0) / width - 1;
    for (size_t k = 0; k < count; ++k)
        fields.push_back(record.substr(offsetAt(k), offsetAt(k + 1) - offsetAt(k)));
    return fields;
}

} // namespace v2test
