// Walks the b-trees of a version-2 file in key order, checking every page, cell,
// child pointer and overflow chain before using it, so that no bytes, however
// damaged, can make it read outside the file, loop or recurse without bound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/v2/file_image.h"

namespace v2 {

// Which pages something already uses: a page reached twice (a loop, or two
// structures sharing it) is damage.
class PageUse {
public:
    explicit PageUse(uint32_t pageCount);
    // False when the page was claimed before.
    bool Claim(uint32_t page);

private:
    std::vector<bool> m_used;
};

// One entry of a b-tree: key and data, valid until the visitor returns.
struct TreeEntry {
    const uint8_t* key = nullptr;
    uint32_t keySize = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t page = 0;  // the page that holds the entry's cell, for messages
};

class BtreeReader {
public:
    // A visitor returns false (with a reason) to stop the walk.
    using Visitor = std::function<bool(const TreeEntry&, std::string& error)>;

    BtreeReader(const FileImage& image, PageUse& use) : m_image(image), m_use(use) {}

    // Visits every entry of the tree rooted at root in key order. what names the
    // tree in messages ("table t"). Without a visitor the payload is not gathered,
    // only checked (overflow chains followed and counted).
    bool Walk(uint32_t root, const std::string& what, const Visitor& visit, std::string& error);

private:
    struct PageCells;
    bool ParsePage(uint32_t number, bool isRoot, const std::string& what, PageCells& page, std::string& error);
    bool Payload(const uint8_t* page, uint32_t pageNumber, uint16_t offset, bool gather, const std::string& what,
                 TreeEntry& entry, std::string& error);

    const FileImage& m_image;
    PageUse& m_use;
    std::vector<uint8_t> m_payload;  // an entry that continues on overflow pages, gathered
};

} // namespace v2
