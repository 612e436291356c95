// Walks the b-trees of a version-2 file in key order, checking every page, cell,
// child pointer and overflow chain before using it, so that no bytes, however
// damaged, can make it read outside the file, loop or recurse without bound.
//
// A strict walk stops at the first damage. A rescue walk (with a DamageLog) reports
// the damage there and goes on with whatever can still be reached.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/v2/image/file_image.h"

namespace v2 {

class DamageLog;
struct KeyRange;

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
    // Rescue walks: the payload bytes lost where the entry's overflow chain breaks
    // (the payload read ends there), and why.
    uint32_t missing = 0;
    std::string cutReason;
};

class BtreeReader {
public:
    // A visitor returns false (with a reason) to stop the walk.
    using Visitor = std::function<bool(const TreeEntry&, std::string& error)>;

    // damage: null for a strict walk; else the log of a rescue walk.
    BtreeReader(const FileImage& image, PageUse& use, DamageLog* damage = nullptr)
        : m_image(image), m_use(use), m_damage(damage)
    {
    }

    // Visits every entry of the tree rooted at root in key order. what names the
    // tree in messages ("table t"). Without a visitor the payload is not gathered,
    // only checked (overflow chains followed and counted). A rescue walk fails only
    // when the visitor stops it.
    bool Walk(uint32_t root, const std::string& what, const Visitor& visit, std::string& error);

private:
    struct PageCells;
    // False when the page cannot be used: a strict walk then fails with error, a
    // rescue walk has logged it and goes on without it.
    bool Enter(std::vector<PageCells>& stack, uint32_t child, uint32_t parent, const KeyRange& range,
               const std::string& what, std::string& error);
    // Rescue walks: the keys between which the child before cell (or after the last) lies.
    KeyRange ChildRange(const PageCells& page, int cell) const;
    bool ParsePage(uint32_t number, bool isRoot, const std::string& what, PageCells& page, std::string& error);
    // False when the entry cannot be read: a strict walk fails, a rescue walk has
    // logged it and leaves it out. A rescue walk keeps a payload whose overflow chain
    // breaks up to the break (entry.missing).
    bool Payload(const PageCells& page, int cell, bool gather, const std::string& what, TreeEntry& entry,
                 std::string& error);
    // The damage found: a strict walk fails with it, a rescue walk logs the page as
    // lost and goes on.
    bool Lost(const std::string& what, uint32_t page, bool isRoot, const KeyRange& range, const std::string& reason,
              std::string& error);

    const FileImage& m_image;
    PageUse& m_use;
    DamageLog* m_damage;
    std::vector<uint8_t> m_payload;  // an entry that continues on overflow pages, gathered
};

} // namespace v2
