// Counting a b-tree's entries and the room they take (see tree_stats.h).
#include "db/v2/btree/tree_stats.h"

#include "db/v2/btree/checked_page.h"
#include "db/v2/btree/page_space.h"
#include "db/v2/pages/format.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <vector>

namespace v2 {

namespace {

constexpr size_t kPagesPerThread = 512;  // a level of fewer pages is read by the calling thread alone
constexpr size_t kMostThreads = 4;

// The child of slot (the right child for the last slot) of a checked page.
uint32_t ChildOf(const uint8_t* bytes, const BtreePageCells& cells, int slot, ByteOrder order)
{
    return slot < cells.count ? Get32(bytes + cells.offsets[slot], order) : cells.rightChild;
}

// What the pages from to to of a level of a tree hold, each checked.
struct LevelPart {
    size_t from = 0, to = 0;
    uint64_t entries = 0;
    size_t leaves = 0;
    std::vector<uint32_t> children;  // in the order of the pages and their slots
    bool failed = false;
    std::string error;  // of the first page that failed
};

// Runs alongside other parts of the level: it reads only pages the cache does not hold
// (cached has the others' bytes), straight from the file.
void ReadLevelPart(const Pager& pager, const std::vector<uint32_t>& level, const std::vector<const uint8_t*>& cached,
                   uint32_t root, const std::string& what, ByteOrder order, LevelPart& part)
{
    std::array<uint8_t, kPageSize> buffer;
    BtreePageCells cells;
    for (size_t i = part.from; i < part.to; ++i) {
        const uint32_t page = level[i];
        const uint8_t* bytes = cached[i] ? cached[i] : buffer.data();
        if ((!cached[i] && !pager.ReadFromFile(page, buffer.data(), part.error))
            || !ParseBtreePage(bytes, page, order, page == root, what, cells, part.error)) {
            part.failed = true;
            return;
        }
        part.entries += uint64_t(cells.count);
        if (cells.IsLeaf())
            ++part.leaves;
        else
            for (int slot = 0; slot <= cells.count; ++slot)
                part.children.push_back(ChildOf(bytes, cells, slot, order));
    }
}

} // namespace

bool CountEntries(Pager& pager, uint32_t root, const std::string& what, uint64_t& count, std::string& error)
{
    count = 0;
    const ByteOrder order = pager.Order();
    const uint32_t pageCount = pager.PageCount();
    std::vector<bool> reached(size_t(pageCount) + 1);
    // Level by level: the pages of a large level (the leaves of a large tree) are read by
    // several threads at once, as reading them one after the other is most of the work.
    // They are read in passing: a count neither fills the cache nor pushes pages out of it.
    std::vector<uint32_t> level{root}, below;
    std::vector<const uint8_t*> cached;
    for (size_t depth = 0; !level.empty(); ++depth) {
        cached.clear();
        for (const uint32_t page : level) {
            const auto noneAbove = [](size_t) { return 0u; };  // pages reached twice are caught below
            if (!CheckDescent(page, pageCount, depth, noneAbove, what, error))
                return false;
            if (reached[page]) {
                error = Malformed("page " + std::to_string(page) + " of " + what + " is used twice");
                return false;
            }
            reached[page] = true;
            cached.push_back(pager.Cached(page));
        }
        const size_t parts = std::clamp<size_t>(level.size() / kPagesPerThread, 1, kMostThreads);
        std::vector<LevelPart> read(parts);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < parts; ++i) {
            read[i].from = level.size() * i / parts;
            read[i].to = level.size() * (i + 1) / parts;
            const auto readPart = [&, i] { ReadLevelPart(pager, level, cached, root, what, order, read[i]); };
            try {
                if (i + 1 < parts)
                    threads.emplace_back(readPart);
                else
                    readPart();
            } catch (const std::system_error&) {
                readPart();  // no thread to be had: this one reads the part
            }
        }
        for (std::thread& thread : threads)
            thread.join();
        below.clear();
        size_t leaves = 0;
        for (const LevelPart& part : read) {
            if (part.failed) {
                error = part.error;
                return false;
            }
            count += part.entries;
            leaves += part.leaves;
            below.insert(below.end(), part.children.begin(), part.children.end());
        }
        if (leaves != 0 && leaves != level.size()) {
            error = Malformed("the leaves of " + what + " are at different depths");
            return false;
        }
        level.swap(below);
    }
    return true;
}

bool RoomPerEntry(Pager& pager, uint32_t root, const std::string& what, double& bytes, std::string& error)
{
    BtreePageCells cells;
    for (uint32_t page = root, depth = 0;; ++depth) {
        const auto noneAbove = [](size_t) { return 0u; };
        if (!CheckDescent(page, pager.PageCount(), depth, noneAbove, what, error))
            return false;
        const uint8_t* content = ReadCheckedPage(pager, page, page == root, what, cells, error);
        if (!content)
            return false;
        if (cells.IsLeaf()) {
            bytes = cells.count ? double(kUsableSpace - FreeBytes(content, pager.Order())) / cells.count : 0;
            return true;
        }
        page = ChildOf(content, cells, 0, pager.Order());
    }
}

} // namespace v2
