/*
 * Walks a b-tree of a file image in key order, keeping the pages from the root down to the current
 * one on an explicit stack. Each turn of the loop looks at the top page: it enters the child
 * before the next cell, then hands over that cell's entry, and after the last cell enters the
 * right child and at last pops the page. Tree pages and overflow pages are claimed in a PageUse
 * that belongs to the caller, so walks sharing one also find pages used by two trees. Entries that
 * spill are gathered in one buffer, which the next such entry overwrites.
 */
#include "db/v2/btree_reader.h"

#include "db/v2/paged/btree_page.h"

#include <cstring>

namespace v2 {

namespace {

std::string PageOf(uint32_t page, const std::string& what)
{
    return "page " + std::to_string(page) + " of " + what;
}

} // namespace

// Page numbers start at 1 and index the vector directly, hence one slot more than there are pages:
// 5 pages give slots 0 to 5.
PageUse::PageUse(uint32_t pageCount) : m_used(size_t(pageCount) + 1, false)
{
    if (pageCount > 0)
        m_used[1] = true;  // the file header
}

// A number beyond the file gives false too, just like a page claimed before.
bool PageUse::Claim(uint32_t page)
{
    if (page >= m_used.size() || m_used[page])
        return false;
    m_used[page] = true;
    return true;
}

// One level of the walk. next and descended together say where it stands: an interior page with 2
// cells goes child 0, cell 0, child 1, cell 1, right child, and descended tells the child step
// from the cell step at the same next.
struct BtreeReader::PageCells : BtreePageCells {
    const uint8_t* bytes = nullptr;
    int next = 0;              // the cell to visit next
    bool descended = false;    // the child before it has been walked
};

bool BtreeReader::ParsePage(uint32_t number, bool isRoot, const std::string& what, PageCells& page, std::string& error)
{
    page.bytes = m_image.Page(number);
    page.next = 0;
    page.descended = false;
    return ParseBtreePage(page.bytes, number, m_image.Order(), isRoot, what, page, error);
}

bool BtreeReader::Payload(const uint8_t* page, uint32_t pageNumber, uint16_t offset, bool gather,
                          const std::string& what, TreeEntry& entry, std::string& error)
{
    const ByteOrder order = m_image.Order();
    const uint8_t* c = page + offset;
    // Sizes have 24 bits, the low 16 in one field and the high 8 in a byte of their own: a low
    // part of 10 with a high byte of 1 is 65546.
    entry.keySize = Get16(c + 4, order) + 65536u * c[8];
    entry.dataSize = Get16(c + 10, order) + 65536u * c[9];
    entry.page = pageNumber;
    const uint32_t total = entry.keySize + entry.dataSize;
    const uint8_t* local = c + kCellHeaderSize;
    if (total <= kMaxLocalPayload) {
        entry.key = local;
        entry.data = local + entry.keySize;
        return true;
    }

    uint32_t remaining = total - uint32_t(kMaxLocalPayload);
    const uint32_t chainLength = (remaining + uint32_t(kOverflowDataSize) - 1) / uint32_t(kOverflowDataSize);
    // Page 1 is never part of a chain, so one as long as the file cannot exist. Refusing it here
    // also keeps a damaged size from making the buffer below larger than the file.
    if (chainLength >= m_image.PageCount()) {
        error = Malformed("an entry on " + PageOf(pageNumber, what) + " is larger than the file");
        return false;
    }
    if (gather) {
        m_payload.resize(total);
        std::memcpy(m_payload.data(), local, kMaxLocalPayload);
    }
    size_t filled = kMaxLocalPayload;
    uint32_t overflow = Get32(c + kCellHeaderSize + kMaxLocalPayload, order);
    for (uint32_t i = 0; i < chainLength; ++i) {
        if (overflow == 0) {
            error = Malformed("the overflow chain of an entry on " + PageOf(pageNumber, what) + " ends early");
            return false;
        }
        const uint8_t* next = m_image.Page(overflow);
        if (!next) {
            error = Malformed(PageOf(pageNumber, what) + " points to page " + std::to_string(overflow)
                              + ", beyond the end of the file");
            return false;
        }
        if (!m_use.Claim(overflow)) {
            error = Malformed("page " + std::to_string(overflow) + " of " + what + " is used twice");
            return false;
        }
        const uint32_t piece = remaining < kOverflowDataSize ? remaining : uint32_t(kOverflowDataSize);
        if (gather)
            std::memcpy(m_payload.data() + filled, next + 4, piece);
        filled += piece;
        remaining -= piece;
        // From here on messages name the page holding the link just read; entry.page keeps the
        // cell's own page.
        pageNumber = overflow;
        overflow = Get32(next, order);
    }
    if (overflow != 0) {
        error = Malformed("the overflow chain ending on page " + std::to_string(pageNumber) + " of " + what
                          + " is longer than its entry");
        return false;
    }
    // Without gather, key and data of a spilled entry are not set, so they must not be used; Walk
    // gathers whenever there is a visitor.
    if (gather) {
        entry.key = m_payload.data();
        entry.data = m_payload.data() + entry.keySize;
    }
    return true;
}

bool BtreeReader::Walk(uint32_t root, const std::string& what, const Visitor& visit, std::string& error)
{
    std::vector<PageCells> stack;
    // Room for the deepest stack enter allows, so adding a page never moves those already there,
    // each with its whole offsets array.
    stack.reserve(kMaxTreeDepth);
    // Parent 0 marks the root, which changes the message and lets ParsePage accept an empty page.
    auto enter = [&](uint32_t child, uint32_t parent) {
        if (!m_image.Page(child)) {
            error = Malformed(parent ? PageOf(parent, what) + " points to page " + std::to_string(child)
                                           + ", beyond the end of the file"
                                     : "the root page " + std::to_string(child) + " of " + what
                                           + " is beyond the end of the file");
            return false;
        }
        if (!m_use.Claim(child)) {
            error = Malformed("page " + std::to_string(child) + " of " + what + " is used twice");
            return false;
        }
        if (stack.size() == kMaxTreeDepth) {
            error = Malformed(what + " is deeper than any real file");
            return false;
        }
        stack.emplace_back();
        return ParsePage(child, parent == 0, what, stack.back(), error);
    };

    if (!enter(root, 0))
        return false;
    TreeEntry entry;
    while (!stack.empty()) {
        PageCells& page = stack.back();
        const bool interior = page.rightChild != 0;
        if (page.next < page.count) {
            const uint16_t offset = page.offsets[page.next];
            if (interior && !page.descended) {
                page.descended = true;
                const uint32_t child = Get32(page.bytes + offset, m_image.Order());
                if (!enter(child, page.number))
                    return false;
                continue;
            }
            if (!Payload(page.bytes, page.number, offset, bool(visit), what, entry, error))
                return false;
            if (visit && !visit(entry, error))
                return false;
            // The next cell has a child of its own before it, so descended starts again at false.
            ++page.next;
            page.descended = false;
            continue;
        }
        if (interior && !page.descended) {
            page.descended = true;
            if (!enter(page.rightChild, page.number))
                return false;
            continue;
        }
        stack.pop_back();
    }
    return true;
}

} // namespace v2
