// A b-tree page taken apart for editing: its cells as byte strings in key order and
// its right child. Edits work on nodes and write each changed page whole, cells packed
// from the header on and the rest one zeroed free block, so that nothing deleted stays
// inside a page. A cell keeps its bytes, overflow link included, when it moves.
#pragma once

#include "db/v2/btree/btree_page.h"
#include "db/v2/pages/pager.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v2 {

struct BtreeNode {
    uint32_t page = 0;
    uint32_t rightChild = 0;        // 0 on a leaf
    std::vector<std::string> cells;  // each as stored: left child first, padding zeroed
    uint32_t loadedSize = 0;         // the cells' bytes when the page was read

    bool IsLeaf() const { return rightChild == 0; }
    uint32_t Size() const;  // bytes of all cells
    bool Fits() const { return Size() <= kUsableSpace; }
    // The child before cell slot, or the right child for slot == cells.size().
    uint32_t Child(size_t slot, ByteOrder order) const;
    void SetChild(size_t slot, uint32_t child, ByteOrder order);
};

uint32_t LeftChild(const std::string& cell, ByteOrder order);
void SetLeftChild(std::string& cell, uint32_t child, ByteOrder order);

// Reads and checks a page (what names the tree in messages).
bool LoadNode(Pager& pager, uint32_t page, bool isRoot, const std::string& what, BtreeNode& node, std::string& error);
// Writes the node to its page, if it does not already hold the same bytes.
bool StoreNode(Pager& pager, const BtreeNode& node, std::string& error);

// The cell of a new entry, leaf-style (left child 0). Payload beyond the cell goes to
// an overflow chain that reuses the pages of the chain of the cell it replaces (reuse,
// from CellChain), whose surplus pages are freed.
bool BuildCell(Pager& pager, std::string_view key, std::string_view data, const std::vector<uint32_t>& reuse,
               std::string& cell, std::string& error);

} // namespace v2
