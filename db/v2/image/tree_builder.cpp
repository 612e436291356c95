// Building a b-tree bottom-up as its entries come (see tree_builder.h).
#include "db/v2/image/tree_builder.h"

#include "db/v2/btree/btree_page.h"

#include <algorithm>
#include <cstring>

namespace v2 {

// The page of one level being filled, and the cell that did not fit in it: that one
// goes up as the divider once another cell follows it; the last of a level does not.
struct TreeBuilder::Level {
    std::vector<std::string> cells;
    uint32_t used = 0;
    std::string held;
    bool holding = false;
    bool wrote = false;  // a page of this level is written: the root is above it
};

TreeBuilder::TreeBuilder(PageTarget& target, ByteOrder order, PayloadRest rest)
    : m_target(target), m_order(order), m_rest(std::move(rest))
{
}

TreeBuilder::~TreeBuilder() = default;

bool TreeBuilder::Add(const uint8_t* cell, std::string& error)
{
    const CellHeader header = ReadCellHeader(cell, m_order);
    // Padding and the left child zeroed: nothing of the old page comes along.
    std::string copy(header.Size(), '\0');
    std::memcpy(&copy[4], cell + 4, kCellHeaderSize - 4 + header.LocalSize());
    if (header.Spills())
        std::memcpy(&copy[kCellHeaderSize + kMaxLocalPayload], cell + kCellHeaderSize + kMaxLocalPayload,
                    kOverflowLinkSize);
    return Push(0, std::move(copy), error);
}

bool TreeBuilder::Finish(uint32_t root, std::string& error)
{
    if (m_levels.empty())
        m_levels.push_back(std::make_unique<Level>());
    return End(0, 0, root, error);
}

bool TreeBuilder::Push(size_t level, std::string cell, std::string& error)
{
    if (level == m_levels.size())
        m_levels.push_back(std::make_unique<Level>());
    Level& at = *m_levels[level];
    if (at.holding) {
        // A cell follows the one held: that one divides this page from the next.
        const uint32_t page = m_target.Allocate();
        if (!WritePage(page, at.cells, Get32(reinterpret_cast<const uint8_t*>(at.held.data()), m_order), error))
            return false;
        std::string divider = std::move(at.held);
        Put32(reinterpret_cast<uint8_t*>(&divider[0]), page, m_order);
        at.holding = false;
        at.wrote = true;
        at.cells.clear();
        at.used = 0;
        if (!Push(level + 1, std::move(divider), error))
            return false;
    }
    if (at.used + cell.size() <= kUsableSpace) {
        at.used += uint32_t(cell.size());
        at.cells.push_back(std::move(cell));
    } else {
        at.held = std::move(cell);
        at.holding = true;
    }
    return true;
}

// The level's input ended, the level below's last page being right; the level's own
// last page goes up as the right child of the level above, or it is the root.
bool TreeBuilder::End(size_t level, uint32_t right, uint32_t root, std::string& error)
{
    Level& at = *m_levels[level];
    if (at.holding) {
        // The cell held is the level's last: the page's own last cell divides instead,
        // so that the last page is not left empty.
        std::string divider = std::move(at.cells.back());
        at.cells.pop_back();
        const uint32_t page = m_target.Allocate();
        if (!WritePage(page, at.cells, Get32(reinterpret_cast<const uint8_t*>(divider.data()), m_order), error))
            return false;
        Put32(reinterpret_cast<uint8_t*>(&divider[0]), page, m_order);
        at.wrote = true;
        at.cells.assign(1, std::move(at.held));
        at.used = uint32_t(at.cells[0].size());
        at.holding = false;
        if (!Push(level + 1, std::move(divider), error))
            return false;
    }
    if (!at.wrote)
        return WritePage(root, at.cells, right, error);
    const uint32_t page = m_target.Allocate();
    return WritePage(page, at.cells, right, error) && End(level + 1, page, root, error);
}

bool TreeBuilder::WritePage(uint32_t page, const std::vector<std::string>& cells, uint32_t right, std::string& error)
{
    uint8_t bytes[kPageSize] = {};
    Put32(bytes, right, m_order);
    size_t offset = kPageHeaderSize;
    std::string rest;
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string& cell = cells[i];
        uint8_t* at = bytes + offset;
        std::memcpy(at, cell.data(), cell.size());
        const CellHeader header = ReadCellHeader(at, m_order);
        if (header.Spills()) {
            // The rest of the payload into new overflow pages, after this page.
            rest.clear();
            if (!m_rest(cell, uint32_t(kMaxLocalPayload), header.Payload() - uint32_t(kMaxLocalPayload), rest, error))
                return false;
            uint8_t overflow[kPageSize];
            uint32_t next = m_target.Allocate();
            Put32(at + kCellHeaderSize + kMaxLocalPayload, next, m_order);
            for (size_t from = 0; from < rest.size(); from += kOverflowDataSize) {
                const uint32_t page = next;
                const size_t length = std::min(kOverflowDataSize, rest.size() - from);
                next = from + length < rest.size() ? m_target.Allocate() : 0;
                std::memset(overflow, 0, sizeof overflow);
                Put32(overflow, next, m_order);
                std::memcpy(overflow + kOverflowLinkSize, rest.data() + from, length);
                if (!m_target.Put(page, overflow, error))
                    return false;
            }
        }
        offset += cell.size();
        Put16(at + 6, uint16_t(i + 1 < cells.size() ? offset : 0), m_order);
    }
    Put16(bytes + 4, uint16_t(cells.empty() ? 0 : kPageHeaderSize), m_order);
    if (offset < kPageSize) {
        // All the free space as one block after the cells.
        Put16(bytes + 6, uint16_t(offset), m_order);
        Put16(bytes + offset, uint16_t(kPageSize - offset), m_order);
    }
    return m_target.Put(page, bytes, error);
}

} // namespace v2
