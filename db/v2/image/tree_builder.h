// A b-tree built bottom-up from its entries in key order, page by page as they come:
// each level is cut greedily into full pages, the entry after each page going up a
// level as the divider, as the image builder cuts them, so that no more than a page of
// entries per level is held, whatever the size of the tree. Pages are numbered as they
// are finished, each followed by the overflow pages of its cells; the root keeps the
// page number it is given.
#pragma once

#include "db/v2/pages/format.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace v2 {

// Where a built tree's pages go, and where their numbers come from.
class PageTarget {
public:
    virtual ~PageTarget() = default;
    virtual uint32_t Allocate() = 0;
    virtual bool Put(uint32_t page, const uint8_t* bytes, std::string& error) = 0;
};

// The payload of an entry beyond what its cell holds, read where it is: appends length
// bytes from offset on to out.
using PayloadRest = std::function<bool(const std::string& cell, uint32_t offset, uint32_t length, std::string& out,
                                       std::string& error)>;

class TreeBuilder {
public:
    TreeBuilder(PageTarget& target, ByteOrder order, PayloadRest rest);
    ~TreeBuilder();
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    // Adds the next entry, greater than the one before: its cell as a page holds it
    // (header, the payload the cell holds, the link to the rest), the left child and the
    // link to be set anew. Payload beyond the cell is asked of rest when the cell is written.
    bool Add(const uint8_t* cell, std::string& error);
    // Writes what is left, the root at page root.
    bool Finish(uint32_t root, std::string& error);

private:
    struct Level;
    bool Push(size_t level, std::string cell, std::string& error);
    bool End(size_t level, uint32_t right, uint32_t root, std::string& error);
    bool WritePage(uint32_t page, const std::vector<std::string>& cells, uint32_t right, std::string& error);

    PageTarget& m_target;
    const ByteOrder m_order;
    PayloadRest m_rest;
    std::vector<std::unique_ptr<Level>> m_levels;
};

} // namespace v2
