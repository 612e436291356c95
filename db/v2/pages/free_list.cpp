// Taking pages from and giving pages back to the file's free list (see free_list.h).
#include "db/v2/pages/free_list.h"

#include "db/v2/pages/format.h"

#include <cstring>
#include <set>
#include <vector>

namespace v2 {

namespace {

// A trunk page holds the next trunk's number, a count and then the leaf numbers, 4 bytes each:
// (1024 - 8) / 4 = 254.
constexpr size_t kLeavesPerTrunk = 254;
constexpr size_t kTrunkNextOffset = 0;
constexpr size_t kTrunkCountOffset = 4;
constexpr size_t kTrunkLeavesOffset = 8;

// Clears the page so that nothing of its former use remains; null, with the reason in error, when
// the pager cannot give it for writing.
uint8_t* Zeroed(Pager& pager, uint32_t page, std::string& error)
{
    uint8_t* bytes = pager.Write(page, error);
    if (bytes)
        std::memset(bytes, 0, kPageSize);
    return bytes;
}

// Page 1 carries the file header and page 2 is the root of sqlite_master, so neither can ever be
// free. The upper bound keeps a damaged number from leading outside the file.
bool ValidPage(Pager& pager, uint32_t page)
{
    return page > kMasterRoot && page <= pager.PageCount();
}

} // namespace

// Takes from the first trunk until it is used up, then the trunk itself. If trunk 7 lists 9 and
// 12, successive calls give 12, 9 and 7, and the list then starts at the trunk after 7. The
// numbers read from the list are checked before the first write, so a list found damaged is
// reported with no page changed.
bool AllocatePage(Pager& pager, uint32_t& page, std::string& error)
{
    if (pager.PageCount() == 0)
        return pager.Append(page, error);  // which makes the first pages too
    const uint8_t* header = pager.Read(1, error);
    if (!header)
        return false;
    const ByteOrder order = pager.Order();
    const uint32_t trunk = Get32(header + kFreeListOffset, order);
    const uint32_t freeCount = Get32(header + kFreeCountOffset, order);
    if (trunk == 0)
        return pager.Append(page, error);
    // A list with a first trunk must count at least one page. Letting a count of 0 through would
    // make the subtraction below wrap round to 4294967295.
    if (!ValidPage(pager, trunk) || freeCount == 0) {
        error = Malformed("the free list starts at page " + std::to_string(trunk) + " and counts "
                          + std::to_string(freeCount) + " pages");
        return false;
    }
    const uint8_t* trunkBytes = pager.Read(trunk, error);
    if (!trunkBytes)
        return false;
    const uint32_t leaves = Get32(trunkBytes + kTrunkCountOffset, order);
    // Bounds the slot computed below: with 254 leaves the last one is at 8 + 4 * 253 = 1020, the
    // final 4 bytes of the page. A larger count would read past it.
    if (leaves > kLeavesPerTrunk) {
        error = Malformed("free-list trunk page " + std::to_string(trunk) + " lists " + std::to_string(leaves)
                          + " pages");
        return false;
    }
    const uint32_t next = Get32(trunkBytes + kTrunkNextOffset, order);
    const size_t slot = kTrunkLeavesOffset + 4 * size_t(leaves > 0 ? leaves - 1 : 0);
    // A leaf of the first trunk, the last one listed; else the trunk itself.
    page = leaves > 0 ? Get32(trunkBytes + slot, order) : trunk;
    if (leaves > 0 && (!ValidPage(pager, page) || page == trunk)) {
        error = Malformed("free-list trunk page " + std::to_string(trunk) + " lists page " + std::to_string(page));
        return false;
    }
    // With no leaves left the trunk is handed out and next becomes the head of the list, so it is
    // checked before page 1 takes it. A next of 0 is valid and leaves the list empty.
    if (leaves == 0 && next != 0 && !ValidPage(pager, next)) {
        error = Malformed("free-list trunk page " + std::to_string(trunk) + " leads to page " + std::to_string(next));
        return false;
    }
    if (leaves > 0) {
        uint8_t* changed = pager.Write(trunk, error);
        if (!changed)
            return false;
        Put32(changed + slot, 0, order);
        Put32(changed + kTrunkCountOffset, leaves - 1, order);
    }
    uint8_t* first = pager.Write(1, error);
    if (!first)
        return false;
    if (leaves == 0)
        Put32(first + kFreeListOffset, next, order);
    // The count covers trunks as well as leaves, so it drops by one whichever kind of page was
    // taken.
    Put32(first + kFreeCountOffset, freeCount - 1, order);
    return Zeroed(pager, page, error) != nullptr;
}

// Adds the page to the first trunk as a leaf if there is room, and otherwise makes it the new
// first trunk. If trunk 7 already lists 254 pages, freeing page 20 makes 20 the head, with no
// leaves and 7 as its next. Only the first trunk's number is compared with the page; whether the
// page is already listed elsewhere is not looked up, so the caller must not free a page twice.
bool FreePage(Pager& pager, uint32_t page, std::string& error)
{
    if (!ValidPage(pager, page)) {
        error = "cannot free page " + std::to_string(page) + " of a file of " + std::to_string(pager.PageCount())
              + " pages";
        return false;
    }
    pager.NoteFreed();
    const ByteOrder order = pager.Order();
    uint8_t* first = pager.Write(1, error);
    if (!first)
        return false;
    const uint32_t trunk = Get32(first + kFreeListOffset, order);
    Put32(first + kFreeCountOffset, Get32(first + kFreeCountOffset, order) + 1, order);
    if (trunk != 0) {
        if (!ValidPage(pager, trunk) || trunk == page) {
            error = Malformed("the free list starts at page " + std::to_string(trunk));
            return false;
        }
        const uint8_t* trunkBytes = pager.Read(trunk, error);
        if (!trunkBytes)
            return false;
        const uint32_t leaves = Get32(trunkBytes + kTrunkCountOffset, order);
        if (leaves < kLeavesPerTrunk) {
            uint8_t* changed = pager.Write(trunk, error);
            if (!changed)
                return false;
            // The new leaf goes in the first unused slot, the one AllocatePage takes from first,
            // so the page freed last is reused first. The leaf page itself is not written.
            Put32(changed + kTrunkLeavesOffset + 4 * size_t(leaves), page, order);
            Put32(changed + kTrunkCountOffset, leaves + 1, order);
            return true;
        }
    }
    // The list is empty or its first trunk full: the page becomes the first trunk.
    uint8_t* newTrunk = Zeroed(pager, page, error);
    first = pager.Write(1, error);
    if (!newTrunk || !first)
        return false;
    // An empty list has trunk 0 here, which also marks the end of the chain, so both cases need
    // the same line. The leaf count is already 0 from the zeroing.
    Put32(newTrunk + kTrunkNextOffset, trunk, order);
    Put32(first + kFreeListOffset, page, order);
    return true;
}

// Keeps two outcomes apart: false with error means a page could not be read, while a contradiction
// in the list returns true and is described in problem. A sound list gives true with problem
// empty. Nothing is written.
bool CheckFreeList(Pager& pager, std::string& problem, std::string& error)
{
    problem.clear();
    if (pager.PageCount() == 0)
        return true;
    const uint8_t* header = pager.Read(1, error);
    if (!header)
        return false;
    const ByteOrder order = pager.Order();
    const uint32_t count = Get32(header + kFreeCountOffset, order);
    std::set<uint32_t> seen;
    // Records each page met, trunk or leaf, and refuses one that is out of range or already seen.
    // The set thus finds duplicates and also gives the total compared with page 1's count.
    auto take = [&](uint32_t page, const char* what) {
        if (!ValidPage(pager, page)) {
            problem = std::string("the free list holds ") + what + " " + std::to_string(page) + ", which is not a page it can hold";
            return false;
        }
        if (!seen.insert(page).second) {
            problem = "the free list holds page " + std::to_string(page) + " twice";
            return false;
        }
        return true;
    };
    for (uint32_t trunk = Get32(header + kFreeListOffset, order); trunk != 0;) {
        // A list longer than its count goes round in circles or runs on: either is a contradiction.
        if (seen.size() >= count) {
            problem = "the free list holds more than the " + std::to_string(count) + " pages page 1 counts";
            return true;
        }
        if (!take(trunk, "trunk page"))
            return true;
        const uint8_t* bytes = pager.Read(trunk, error);
        if (!bytes)
            return false;
        const uint32_t leaves = Get32(bytes + kTrunkCountOffset, order);
        // Checked before the leaves are read, since a larger count would run past the end of the
        // page.
        if (leaves > kLeavesPerTrunk) {
            problem = "free-list trunk page " + std::to_string(trunk) + " lists " + std::to_string(leaves) + " pages";
            return true;
        }
        const uint32_t next = Get32(bytes + kTrunkNextOffset, order);
        std::vector<uint32_t> listed(leaves);
        for (uint32_t i = 0; i < leaves; ++i)
            listed[i] = Get32(bytes + kTrunkLeavesOffset + 4 * i, order);
        for (uint32_t leaf : listed)
            if (!take(leaf, "page"))
                return true;
        trunk = next;
    }
    // Catches a list that ends too early, and one whose last trunk lists too many: with a count of
    // 2, a single trunk with 2 leaves passes the check at the top of the loop but ends with 3
    // pages seen.
    if (seen.size() != count)
        problem = "page 1 counts " + std::to_string(count) + " free pages, the free list holds " + std::to_string(seen.size());
    return true;
}

} // namespace v2
