// Taking a b-tree page apart into cells for editing and packing it again (see btree_node.h).
#include "db/v2/btree/btree_node.h"

#include "db/v2/btree/checked_page.h"
#include "db/v2/btree/payload.h"

#include <algorithm>
#include <cstring>

namespace v2 {

namespace {

constexpr uint32_t kMaxFieldSize = 0xFFFFFF;  // key and data sizes have 24 bits

uint8_t* Bytes(std::string& text)
{
    return reinterpret_cast<uint8_t*>(&text[0]);
}

} // namespace

uint32_t BtreeNode::Size() const
{
    uint32_t size = 0;
    for (const std::string& cell : cells)
        size += uint32_t(cell.size());
    return size;
}

uint32_t LeftChild(const std::string& cell, ByteOrder order)
{
    return Get32(reinterpret_cast<const uint8_t*>(cell.data()), order);
}

void SetLeftChild(std::string& cell, uint32_t child, ByteOrder order)
{
    Put32(Bytes(cell), child, order);
}

// A node with n cells has n + 1 children: with 3 cells, slots 0 to 2 give the left children of
// those cells and slot 3 gives rightChild.
uint32_t BtreeNode::Child(size_t slot, ByteOrder order) const
{
    return slot < cells.size() ? LeftChild(cells[slot], order) : rightChild;
}

void BtreeNode::SetChild(size_t slot, uint32_t child, ByteOrder order)
{
    if (slot < cells.size())
        SetLeftChild(cells[slot], child, order);
    else
        rightChild = child;
}

// On failure the node is left as it was. On success it owns copies of its cells, so later edits do
// not touch the page until StoreNode.
bool LoadNode(Pager& pager, uint32_t page, bool isRoot, const std::string& what, BtreeNode& node, std::string& error)
{
    BtreePageCells parsed;
    const uint8_t* bytes = ReadCheckedPage(pager, page, isRoot, what, parsed, error);
    if (!bytes)
        return false;
    node.page = page;
    node.rightChild = parsed.rightChild;
    node.cells.clear();
    for (int i = 0; i < parsed.count; ++i) {
        const uint8_t* cell = bytes + parsed.offsets[i];
        const CellHeader header = ReadCellHeader(cell, pager.Order());
        std::string& copy = node.cells.emplace_back(header.Size(), '\0');
        // Only the header and the local payload are copied, so padding in the new cell is zero
        // whatever the page held there. The link to the next cell (bytes 6 and 7) comes along but
        // goes stale; StoreNode writes it anew.
        std::memcpy(Bytes(copy), cell, kCellHeaderSize + header.LocalSize());
        // A spilling cell has exactly kMaxLocalPayload local bytes, and the number of its first
        // overflow page follows them.
        if (header.Spills())
            std::memcpy(Bytes(copy) + kCellHeaderSize + kMaxLocalPayload, cell + kCellHeaderSize + kMaxLocalPayload,
                        kOverflowLinkSize);
    }
    node.loadedSize = node.Size();
    return true;
}

bool StoreNode(Pager& pager, const BtreeNode& node, std::string& error)
{
    if (!node.Fits()) {
        // Balancing never lets this happen; were it to, the page would run over.
        error = "internal error: the cells meant for page " + std::to_string(node.page) + " do not fit in it";
        return false;
    }
    const ByteOrder order = pager.Order();
    // Starting from zeros gives the free block its zeroed content and its next link of 0, and
    // leaves both header offsets at 0 unless they are set below.
    uint8_t bytes[kPageSize] = {};
    Put32(bytes, node.rightChild, order);
    size_t offset = kPageHeaderSize;
    for (size_t i = 0; i < node.cells.size(); ++i) {
        const std::string& cell = node.cells[i];
        std::memcpy(bytes + offset, cell.data(), cell.size());
        const size_t next = offset + cell.size();
        // This replaces the link copied with the cell. Cells of 16 and 20 bytes packed from offset
        // H give the first a link to H + 16, the second 0, and free space from H + 36.
        Put16(bytes + offset + 6, uint16_t(i + 1 < node.cells.size() ? next : 0), order);
        offset = next;
    }
    if (!node.cells.empty())
        Put16(bytes + 4, uint16_t(kPageHeaderSize), order);
    // A full page has no room for a block header, and its first-free offset stays 0.
    if (offset < kPageSize) {
        Put16(bytes + 6, uint16_t(offset), order);
        Put16(bytes + offset, uint16_t(kPageSize - offset), order);
    }
    return pager.Store(node.page, bytes, error);
}

bool BuildCell(Pager& pager, std::string_view key, std::string_view data, const std::vector<uint32_t>& reuse,
               std::string& cell, std::string& error)
{
    if (key.size() > kMaxFieldSize || data.size() > kMaxFieldSize) {
        error = "string or blob too big: an entry's key and data must each be below 16 MB";
        return false;
    }
    // Either one may be empty, but not both.
    if (key.empty() && data.empty()) {
        error = "an entry needs a key or data";
        return false;
    }
    const ByteOrder order = pager.Order();
    CellHeader header;
    header.keySize = uint32_t(key.size());
    header.dataSize = uint32_t(data.size());
    cell.assign(header.Size(), '\0');
    uint8_t* bytes = Bytes(cell);
    // Each size is split into its low 16 bits and a high byte: a key of 70000 bytes stores 4464
    // here and 1 in byte 8. The left child and the next link stay 0.
    Put16(bytes + 4, uint16_t(header.keySize), order);
    bytes[8] = uint8_t(header.keySize >> 16);
    bytes[9] = uint8_t(header.dataSize >> 16);
    Put16(bytes + 10, uint16_t(header.dataSize), order);
    // Only a payload that spills is put together whole, for its overflow pages.
    std::string payload;
    if (header.Spills()) {
        payload.reserve(key.size() + data.size());
        payload.append(key).append(data);
        std::memcpy(bytes + kCellHeaderSize, payload.data(), header.LocalSize());
    } else {
        // The inner copy returns the end of the key, which is where the data must start.
        std::copy(data.begin(), data.end(), std::copy(key.begin(), key.end(), bytes + kCellHeaderSize));
    }
    // For a cell that does not spill, payload is empty and so is rest; the min keeps substr from
    // throwing on a position past the end. WriteOverflow is still called then, because the pages
    // in reuse have to be given up.
    const std::string_view rest = std::string_view(payload).substr(std::min<size_t>(payload.size(), header.LocalSize()));
    uint32_t head = 0;
    if (!WriteOverflow(pager, rest, reuse, head, error))
        return false;
    // The link can be filled in only now, as the head of the chain is not known before it is
    // written.
    if (header.Spills())
        Put32(bytes + kCellHeaderSize + kMaxLocalPayload, head, order);
    return true;
}

} // namespace v2
