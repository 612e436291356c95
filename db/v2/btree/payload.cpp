// Reading and writing a cell's payload across its overflow chain (see payload.h).
#include "db/v2/btree/payload.h"

#include "db/v2/pages/format.h"
#include "db/v2/pages/free_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace v2 {

namespace {


// Follows a cell's chain to the pieces of payload from offset on, handing each, with
// its page, to use, which clears more to stop early, or returns false on error.
template <typename Use>
bool VisitOverflow(Pager& pager, uint32_t head, uint32_t chainLength, uint32_t offset, Use use, std::string& error)
{
    uint32_t page = head;
    // Offsets count from the start of the whole payload, so the chain's first page begins where
    // the cell's own share ends. A chainLength of 0 returns true without calling use or looking at
    // head.
    uint32_t start = uint32_t(kMaxLocalPayload);  // payload offset at the start of this page's piece
    std::vector<uint32_t> visited;
    for (uint32_t i = 0; i < chainLength; ++i) {
        // The same words as the whole-file reader's for the same damage.
        if (page < 2) {
            error = Malformed(page == 0 ? "the overflow chain of an entry ends early"
                                        : "an overflow chain points to page 1, which no chain can use");
            return false;
        }
        if (page > pager.PageCount()) {
            error = Malformed("an overflow chain points to page " + std::to_string(page) + ", beyond the end of the file");
            return false;
        }
        // The search covers the pages passed so far, so a loop is reported as soon as it closes,
        // before the page is read again.
        if (std::find(visited.begin(), visited.end(), page) != visited.end()) {
            error = Malformed("page " + std::to_string(page) + " of an overflow chain is used twice");
            return false;
        }
        visited.push_back(page);
        const uint8_t* bytes = pager.Read(page, error);
        if (!bytes)
            return false;
        const uint32_t next = Get32(bytes, pager.Order());
        const uint32_t end = start + uint32_t(kOverflowDataSize);
        bool more = true;
        // Pages wholly before offset are still read, since only they hold the link onwards, but
        // use does not see them. With offset 10 bytes past start, skip is 10 and the piece is 10
        // bytes shorter. The size handed on is the room to the page's end, not the payload left,
        // so use must cap it itself.
        if (end > offset) {
            const uint32_t skip = offset > start ? offset - start : 0;
            if (!use(page, bytes + kOverflowLinkSize + skip, uint32_t(kOverflowDataSize) - skip, more, error))
                return false;
        }
        // The last page ends the chain: a link from it means a loop or a chain too long.
        if (i + 1 == chainLength && next != 0) {
            error = Malformed("an overflow chain is longer than its entry");
            return false;
        }
        // Stopping here leaves the rest of the chain unread and unchecked; CellChain never clears
        // more, so it checks every page.
        if (!more)
            return true;
        start = end;
        page = next;
    }
    return true;
}

} // namespace

// The cell's own bytes are copied first, then the chain supplies the rest. When the chain fails,
// out keeps what was appended before the error.
bool ReadPayload(Pager& pager, const uint8_t* cell, uint32_t offset, uint32_t length, std::string& out,
                 std::string& error)
{
    const CellHeader header = ReadCellHeader(cell, pager.Order());
    // The sum is made in 64 bits: in 32 bits, offset 4294967290 plus length 10 would wrap to 4 and
    // pass.
    if (uint64_t(offset) + length > header.Payload()) {
        error = "cannot read past the end of an entry";
        return false;
    }
    const uint32_t local = header.LocalSize();
    if (offset < local) {
        const uint32_t take = std::min(length, local - offset);
        out.append(reinterpret_cast<const char*>(cell + kCellHeaderSize + offset), take);
        offset += take;
        length -= take;
    }
    if (length == 0)
        return true;
    const uint32_t head = OverflowHead(cell, pager.Order());
    return VisitOverflow(pager, head, header.OverflowPages(), offset,
                         [&](uint32_t, const uint8_t* piece, uint32_t size, bool& more, std::string&) {
        // The lambda counts length down across pages; the cap keeps the last page's bytes after
        // the payload out of out.
        const uint32_t take = std::min(size, length);
        out.append(reinterpret_cast<const char*>(piece), take);
        length -= take;
        more = length > 0;
        return true;
    }, error);
}

bool CompareKey(Pager& pager, const uint8_t* cell, std::string_view key, int& order, std::string& error)
{
    const CellHeader header = ReadCellHeader(cell, pager.Order());
    // Data follows the key in the cell, so a short key must end the comparison before it.
    const uint32_t local = std::min(header.keySize, header.LocalSize());
    const size_t common = std::min<size_t>(local, key.size());
    order = std::memcmp(cell + kCellHeaderSize, key.data(), common);
    // If key ends within the local part, the stored key is the longer one and the size comparison
    // below decides without reading a page.
    if (order == 0 && header.keySize > local && key.size() > local) {
        // The keys agree as far as the cell holds its key: go on into the chain.
        size_t compared = local;
        // With a stored key of 500 bytes and a key of 400, end is 400; if those all agree, order
        // stays 0 and the sizes give 1.
        const uint32_t end = std::min<uint32_t>(header.keySize, uint32_t(key.size()));
        const uint32_t head = OverflowHead(cell, pager.Order());
        if (!VisitOverflow(pager, head, header.OverflowPages(), local,
                           [&](uint32_t, const uint8_t* piece, uint32_t size, bool& more, std::string&) {
            const size_t take = std::min<size_t>(size, end - compared);
            order = std::memcmp(piece, key.data() + compared, take);
            compared += take;
            more = order == 0 && compared < end;
            return true;
        }, error))
            return false;
    }
    // A key that is a prefix of the other sorts first.
    if (order == 0)
        order = header.keySize < key.size() ? -1 : header.keySize > key.size() ? 1 : 0;
    return true;
}

bool CellChain(Pager& pager, const uint8_t* cell, std::vector<uint32_t>& pages, std::string& error)
{
    pages.clear();
    const uint32_t head = OverflowHead(cell, pager.Order());
    const uint32_t length = ReadCellHeader(cell, pager.Order()).OverflowPages();
    const auto collect = [&pages](uint32_t page, const uint8_t*, uint32_t, bool&, std::string&) {
        pages.push_back(page);
        return true;
    };
    // This offset equals the first page's start, so no page is skipped and collect gets them all.
    if (!VisitOverflow(pager, head, length, uint32_t(kMaxLocalPayload), collect, error))
        return false;
    // A copy is sorted to bring equal numbers together, because pages must stay in chain order for
    // the caller.
    std::vector<uint32_t> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        error = Malformed("an overflow chain runs through a page twice");
        return false;
    }
    return true;
}

bool WriteOverflow(Pager& pager, std::string_view rest, std::vector<uint32_t> pages, uint32_t& head,
                   std::string& error)
{
    // Rounds up: one byte more than a page holds needs two pages, and an empty rest needs none,
    // which frees the whole old chain.
    const size_t needed = (rest.size() + kOverflowDataSize - 1) / kOverflowDataSize;
    for (size_t i = needed; i < pages.size(); ++i)
        if (!FreePage(pager, pages[i], error))
            return false;
    pages.resize(std::min(pages.size(), needed));
    // All pages are gathered before any is written, since each one stores the number of the next.
    while (pages.size() < needed) {
        uint32_t page = 0;
        if (!AllocatePage(pager, page, error))
            return false;
        pages.push_back(page);
    }
    uint8_t bytes[kPageSize];
    for (size_t i = 0; i < needed; ++i) {
        const size_t at = i * kOverflowDataSize;
        const size_t piece = std::min(kOverflowDataSize, rest.size() - at);
        // The buffer serves every page; without clearing, a short last piece would be followed by
        // bytes of the piece before it.
        std::memset(bytes, 0, kPageSize);
        // The last link must be 0, or VisitOverflow reports the chain as longer than its entry.
        Put32(bytes, i + 1 < needed ? pages[i + 1] : 0, pager.Order());
        std::memcpy(bytes + kOverflowLinkSize, rest.data() + at, piece);
        if (!pager.Store(pages[i], bytes, error))
            return false;
    }
    // Set only on success: after an error head is unchanged, though pages may already have been
    // freed, allocated or stored.
    head = needed > 0 ? pages[0] : 0;
    return true;
}

} // namespace v2
