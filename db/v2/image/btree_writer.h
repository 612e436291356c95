// The image of a whole version-2 file, built in memory from the entries of its b-trees.
//
// Trees are built bottom-up with nearly full pages and every leaf at one depth; each
// root stays at the page number it is given (other programs cache root pages of
// unchanged schemas), and the remaining pages follow in the order they are written.
// Unused bytes are zeros, so that nothing deleted survives in the file.
#pragma once

#include "db/v2/image/btree_entries.h"
#include "db/v2/pages/format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v2 {

// One b-tree of the file: its root page and its entries in key order.
struct BtreeSource {
    uint32_t root = 0;
    const BtreeEntries* entries = nullptr;
};

struct ImageContents {
    ByteOrder order = ByteOrder::Little;
    int32_t meta[kMetaCount] = {};  // as they go into page 1, schema cookie first
    std::vector<BtreeSource> trees;  // sqlite_master's among them, at root 2
};

// Page 1 of a file: the header, the free list (whose trunk pages the caller writes),
// the meta values.
void WriteFirstPage(uint8_t* page, ByteOrder order, const int32_t* meta, const std::vector<uint32_t>& freePages);

// Root pages for the trees of a file: a tree that has one (non-zero) keeps it, a new
// tree (0) gets the lowest page number from 3 up that no other root has.
std::vector<uint32_t> AssignRootPages(const std::vector<uint32_t>& kept);

// Builds the file: page 1, then every tree. Pages that no tree needs below the highest
// root go on the free list, so that no page is left unused. False, with the reason,
// when the roots or entries cannot make a valid file.
bool BuildFileImage(const ImageContents& contents, std::vector<uint8_t>& image, std::string& error);

} // namespace v2
