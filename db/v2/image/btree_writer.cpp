// Laying out a whole version-2 file image from the entries of its b-trees (see btree_writer.h).
#include "db/v2/image/btree_writer.h"

#include "db/v2/btree/btree_page.h"

#include <algorithm>
#include <cstring>

namespace v2 {

namespace {

// A level of a tree is cut into pages by this figure: cells are added to a page while their sizes
// sum to no more than it.
constexpr size_t kUsableSize = kPageSize - kPageHeaderSize;  // room for cells and free space
constexpr size_t kOverflowPointerSize = 4;
// WritePage splits a size into 16 low bits and one high byte, so anything above this would lose
// its top bits; CheckTrees turns such entries away beforehand.
constexpr uint32_t kMaxFieldSize = 0xFFFFFF;  // key and data sizes have 24 bits
// With the 8 bytes WriteFreeList puts before them, 254 page numbers of 4 bytes come to 1024 bytes.
constexpr size_t kLeavesPerTrunk = 254;

// The image's pages, and the page numbers for pages that are not roots: handed out
// lowest first, passing over the roots.
class PageSpace {
public:
    // The list of roots must not be empty, since its last element is read here and in PageCount
    // and Unused; CheckTrees sees to that. expectedPages only sizes the reservation, so a poor
    // estimate costs a reallocation and nothing else.
    PageSpace(std::vector<uint32_t> roots, size_t expectedPages)
        : m_roots(std::move(roots))
    {
        std::sort(m_roots.begin(), m_roots.end());
        m_image.reserve(std::max<size_t>(expectedPages, m_roots.back()) * kPageSize);
    }

    // With roots 2, 3 and 7 the calls return 4, 5, 6, 8: the first steps over 2 and 3, the fourth
    // over 7. Numbering starts at 2 because page 1 is the file header.
    uint32_t Allocate()
    {
        while (m_nextRoot < m_roots.size() && m_roots[m_nextRoot] <= m_next) {
            if (m_roots[m_nextRoot] == m_next)
                ++m_next;
            ++m_nextRoot;
        }
        return m_next++;
    }

    // Grows the image to hold the page; the pointer stays valid until the next call.
    uint8_t* Page(uint32_t number)
    {
        // The bytes added by resize are zero. Other code here counts on it: the last overflow
        // page's link, the free-list leaves and the first-free offset of a full page are left
        // unwritten.
        if (m_image.size() < size_t(number) * kPageSize)
            m_image.resize(size_t(number) * kPageSize);
        return m_image.data() + size_t(number - 1) * kPageSize;
    }

    // With roots 2 and 9 and pages 3 and 4 handed out, m_next is 5 and the file still has 9 pages;
    // Unused then gives 5, 6, 7 and 8.
    uint32_t PageCount() const { return std::max(m_next - 1, m_roots.back()); }

    // Numbers below the highest root that neither a root nor another page took.
    std::vector<uint32_t> Unused() const
    {
        std::vector<uint32_t> unused;
        // Numbers below m_next are all roots or handed out, so the search can start there. Roots
        // can still lie ahead: with roots 2 and 3 and nothing allocated, m_next is 2.
        for (uint32_t number = m_next; number < m_roots.back(); ++number)
            if (!std::binary_search(m_roots.begin(), m_roots.end(), number))
                unused.push_back(number);
        return unused;
    }

    std::vector<uint8_t>& Image() { return m_image; }

private:
    std::vector<uint8_t> m_image;
    std::vector<uint32_t> m_roots;  // sorted
    size_t m_nextRoot = 0;           // first root not below m_next
    uint32_t m_next = 2;
};

// Writes one b-tree bottom-up: each level is cut into nearly full pages, and the
// entry after each page but the last goes up a level as the divider between pages.
class TreeWriter {
public:
    TreeWriter(PageSpace& space, ByteOrder order, const BtreeEntries& entries)
        : m_space(space), m_order(order), m_entries(entries)
    {
    }

    // Starts with all entries as leaf items without a left child and makes one round per level. A
    // round writes the level's pages and keeps the promoted dividers as the items of the next,
    // until what remains fits the root page. An empty tree fits at once and gives an empty root.
    void Write(uint32_t root)
    {
        std::vector<Item> items(m_entries.Count());
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = {uint32_t(i), 0};
        // The rightmost page of the level below, 0 while the leaves are written. It becomes the
        // right child of the last page on the current level.
        uint32_t right = 0;
        for (;;) {
            // The root is written last and at its given number; the other pages of the tree get
            // theirs from Allocate.
            if (FitsOnePage(items)) {
                WritePage(root, items.data(), items.size(), right);
                return;
            }
            std::vector<Item> promoted;
            promoted.reserve(items.size() / 4 + 1);
            size_t i = 0;
            while (i < items.size()) {
                // Say 8 equal items, 3 to a page. Items 0 to 2 make a page and 3 goes up. Items 4
                // to 6 fit next, but only 7 would be left, so 6 goes up instead, the page keeps 4
                // and 5, and 7 fills the last page.
                const size_t start = i;
                size_t used = 0;
                while (i < items.size() && used + ItemBytes(items[i]) <= kUsableSize)
                    used += ItemBytes(items[i++]);
                if (i == items.size()) {
                    const uint32_t page = m_space.Allocate();
                    WritePage(page, &items[start], i - start, right);
                    right = page;
                    break;
                }
                // Promote the item after the group; if only that one would be left, the
                // group's own last item goes up instead so the last page is not empty.
                size_t divider = i;
                if (divider + 1 == items.size())
                    --divider;
                const uint32_t page = m_space.Allocate();
                // The divider's old left child holds the keys between this page's last item and
                // the divider, so it becomes this page's right child. The divider then goes up
                // with this page as its new left child.
                WritePage(page, &items[start], divider - start, items[divider].left);
                promoted.push_back({items[divider].entry, page});
                i = divider + 1;
            }
            items.swap(promoted);
        }
    }

private:
    struct Item {
        uint32_t entry;
        uint32_t left;  // page of the keys below this one
    };

    size_t Payload(uint32_t entry) const { return m_entries.Key(entry).size() + m_entries.Data(entry).size(); }
    size_t ItemBytes(const Item& item) const { return CellSize(uint32_t(Payload(item.entry))); }

    bool FitsOnePage(const std::vector<Item>& items) const
    {
        size_t used = 0;
        for (const Item& item : items) {
            used += ItemBytes(item);
            if (used > kUsableSize)
                return false;
        }
        return true;
    }

    // Copies payload bytes [from, from + length) of an entry: its key, then its data.
    void CopyPayload(uint32_t entry, size_t from, size_t length, uint8_t* out) const
    {
        const std::string_view key = m_entries.Key(entry);
        const std::string_view data = m_entries.Data(entry);
        if (from < key.size()) {
            const size_t part = std::min(length, key.size() - from);
            std::memcpy(out, key.data() + from, part);
            out += part;
            length -= part;
            from = key.size();
        }
        if (length > 0)
            std::memcpy(out, data.data() + (from - key.size()), length);
    }

    // Writes the payload after the first kMaxLocalPayload bytes to new overflow pages;
    // returns the first.
    uint32_t WriteOverflow(uint32_t entry, size_t payload)
    {
        uint32_t first = 0, previous = 0;
        for (size_t from = kMaxLocalPayload; from < payload; from += kOverflowDataSize) {
            const uint32_t page = m_space.Allocate();
            if (previous)
                Put32(m_space.Page(previous), page, m_order);
            else
                first = page;
            CopyPayload(entry, from, std::min(kOverflowDataSize, payload - from), m_space.Page(page) + 4);
            previous = page;
        }
        return first;
    }

    void WritePage(uint32_t number, const Item* items, size_t count, uint32_t right)
    {
        size_t offset = kPageHeaderSize;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t entry = items[i].entry;
            const size_t keySize = m_entries.Key(entry).size();
            const size_t dataSize = m_entries.Data(entry).size();
            const size_t payload = keySize + dataSize;
            // Must come before the cell pointer is taken: writing overflow pages can grow the
            // image and move it in memory, which would leave an earlier pointer dangling.
            const uint32_t overflow = payload > kMaxLocalPayload ? WriteOverflow(entry, payload) : 0;
            const size_t size = CellSize(uint32_t(payload));
            uint8_t* cell = m_space.Page(number) + offset;
            Put32(cell, items[i].left, m_order);
            // The low 16 bits go here and the high byte into cell[8]: a key of 70000 bytes is
            // stored as 4464 and 1. The data size is split the same way between cell[10] and
            // cell[9].
            Put16(cell + 4, uint16_t(keySize), m_order);
            // Links the cells in key order by their offset on the page; 0 marks the last one.
            Put16(cell + 6, uint16_t(i + 1 < count ? offset + size : 0), m_order);
            cell[8] = uint8_t(keySize >> 16);
            cell[9] = uint8_t(dataSize >> 16);
            Put16(cell + 10, uint16_t(dataSize), m_order);
            CopyPayload(entry, 0, std::min(payload, kMaxLocalPayload), cell + kCellHeaderSize);
            if (overflow)
                Put32(cell + kCellHeaderSize + kMaxLocalPayload, overflow, m_order);
            offset += size;
        }
        // Fetched again, since the overflow pages written in the loop may have moved the image.
        uint8_t* page = m_space.Page(number);
        Put32(page, right, m_order);
        Put16(page + 4, uint16_t(count ? kPageHeaderSize : 0), m_order);
        // When the cells fill the page exactly there is no room for a block header, and the
        // first-free offset stays 0.
        if (offset < kPageSize) {
            // All the free space as one block after the cells.
            Put16(page + 6, uint16_t(offset), m_order);
            Put16(page + offset, uint16_t(kPageSize - offset), m_order);
            Put16(page + offset + 2, 0, m_order);
        }
    }

    PageSpace& m_space;
    ByteOrder m_order;
    const BtreeEntries& m_entries;
};

// Runs before anything is laid out, because PageSpace and TreeWriter rely on what it establishes:
// at least one root, distinct roots from 2 up, entries present, sizes within 24 bits and keys
// strictly ascending.
bool CheckTrees(const ImageContents& contents, std::string& error)
{
    std::vector<uint32_t> roots;
    for (const BtreeSource& tree : contents.trees) {
        const std::string where = "the b-tree at page " + std::to_string(tree.root);
        if (tree.root < 2 || tree.root > kMaxPageNumber || !tree.entries) {
            error = "cannot write " + where + ": no such root page";
            return false;
        }
        roots.push_back(tree.root);
        const BtreeEntries& entries = *tree.entries;
        for (size_t i = 0; i < entries.Count(); ++i)
            if (entries.Key(i).size() > kMaxFieldSize || entries.Data(i).size() > kMaxFieldSize) {
                error = "cannot write " + where + ": an entry is too large for the format";
                return false;
            }
        if (!entries.IsStrictlyAscending()) {
            error = "cannot write " + where + ": its keys are not distinct and in order";
            return false;
        }
    }
    std::sort(roots.begin(), roots.end());
    if (roots.empty() || roots.front() != 2) {
        error = "cannot write the file: sqlite_master must be at page 2";
        return false;
    }
    if (std::adjacent_find(roots.begin(), roots.end()) != roots.end()) {
        error = "cannot write the file: two b-trees share a root page";
        return false;
    }
    return true;
}

// Trunk pages each list up to 254 leaves; the leaves stay zeros.
void WriteFreeList(PageSpace& space, const std::vector<uint32_t>& freePages, ByteOrder order)
{
    // With 300 free pages, the first trunk is freePages[0] with leaves 1 to 254, and it links to
    // freePages[255], a trunk with the remaining 44 leaves.
    for (size_t i = 0; i < freePages.size();) {
        const uint32_t trunk = freePages[i++];
        const size_t leaves = std::min(kLeavesPerTrunk, freePages.size() - i);
        uint8_t* page = space.Page(trunk);
        Put32(page, i + leaves < freePages.size() ? freePages[i + leaves] : 0, order);
        Put32(page + 4, uint32_t(leaves), order);
        for (size_t k = 0; k < leaves; ++k)
            Put32(page + 8 + 4 * k, freePages[i + k], order);
        i += leaves;
    }
}

} // namespace

// The list head is the first element of freePages, which WriteFreeList makes the first trunk, so
// both must get the same list in the same order. Bytes between the fields are not touched; the
// caller supplies a zeroed page.
void WriteFirstPage(uint8_t* page, ByteOrder order, const int32_t* meta, const std::vector<uint32_t>& freePages)
{
    std::memcpy(page, kHeaderText, sizeof kHeaderText);
    Put32(page + kMagicOffset, kMagic, order);
    Put32(page + kFreeListOffset, freePages.empty() ? 0 : freePages.front(), order);
    Put32(page + kFreeCountOffset, uint32_t(freePages.size()), order);
    for (int i = 0; i < kMetaCount; ++i)
        Put32(page + kMetaOffset + 4 * i, uint32_t(meta[i]), order);
}

std::vector<uint32_t> AssignRootPages(const std::vector<uint32_t>& kept)
{
    std::vector<uint32_t> roots = kept;
    std::vector<uint32_t> taken = kept;
    std::sort(taken.begin(), taken.end());
    // Starts at 3 because page 2 belongs to sqlite_master. Kept pages 0, 5, 0, 3 give 4, 5, 6, 3:
    // the search passes over 3 for the first new tree and over 5 for the second.
    uint32_t candidate = 3;
    for (uint32_t& root : roots) {
        if (root != 0)
            continue;
        while (std::binary_search(taken.begin(), taken.end(), candidate))
            ++candidate;
        root = candidate++;
    }
    return roots;
}

bool BuildFileImage(const ImageContents& contents, std::vector<uint8_t>& image, std::string& error)
{
    if (!CheckTrees(contents, error))
        return false;
    std::vector<uint32_t> roots;
    size_t expectedBytes = 0;
    for (const BtreeSource& tree : contents.trees) {
        roots.push_back(tree.root);
        expectedBytes += tree.entries->PayloadBytes() + tree.entries->Count() * (kCellHeaderSize + 4);
    }
    PageSpace space(roots, 2 + expectedBytes / (kUsableSize - 64) + contents.trees.size());
    space.Page(1);
    for (const BtreeSource& tree : contents.trees)
        TreeWriter(space, contents.order, *tree.entries).Write(tree.root);
    // Tested once the trees are written, as the page count is not known before.
    if (space.PageCount() > kMaxPageNumber) {
        error = "database or disk is full: the file would pass the format's largest page number";
        return false;
    }
    // Has to follow the last tree: a number that is free now could still have been allocated to a
    // tree written later.
    const std::vector<uint32_t> freePages = space.Unused();
    WriteFreeList(space, freePages, contents.order);
    WriteFirstPage(space.Page(1), contents.order, contents.meta, freePages);
    image = std::move(space.Image());
    // Moving the image out leaves the counters behind PageCount intact, so it can still be asked
    // here.
    image.resize(size_t(space.PageCount()) * kPageSize);
    return true;
}

} // namespace v2
