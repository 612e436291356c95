// An independent reader of version-2 file images for the writer's tests: it walks
// b-trees by the format's rules alone and reports every rule a 2.8 engine relies on
// that an image breaks, so that tests do not trust the writer's own structures.
#pragma once

#include "db/v2/pages/format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v2test {

struct TreeEntry {
    std::string key;
    std::string data;
};

class ImageCheck {
public:
    // zeroUnused: also require every unused byte (padding, free space, overflow tails) to be 0,
    // as this program writes them; files made by the engine hold old bytes there.
    explicit ImageCheck(std::string image, bool zeroUnused = true);

    v2::ByteOrder Order() const { return m_order; }
    uint32_t PageCount() const { return uint32_t(m_image.size() / v2::kPageSize); }
    int32_t Meta(int index) const;
    const uint8_t* Page(uint32_t number) const { return m_bytes + (number - 1) * v2::kPageSize; }

    // Reads the b-tree rooted at root in key order and checks it; the problems found are
    // kept (see Problems). Its pages count as used.
    std::vector<TreeEntry> ReadTree(uint32_t root);
    // Takes the free list of page 1 into the used pages.
    void ReadFreeList();
    // Reports every page after page 1 that nothing used.
    void CheckAllPagesUsed();

    // Empty when the image broke no rule; else one line per problem.
    const std::string& Problems() const { return m_problems; }
    // The depth of the leaves of the last tree read (1 for a root-only tree).
    int LastDepth() const { return m_leafDepth; }

private:
    void Problem(const std::string& text);
    bool Use(uint32_t page, const char* what);
    void ReadPage(uint32_t page, int depth, bool isRoot, std::vector<TreeEntry>& out);
    std::string Payload(const uint8_t* cell, uint32_t page, size_t total);

    std::string m_image;
    const uint8_t* m_bytes = nullptr;
    bool m_zeroUnused;
    v2::ByteOrder m_order = v2::ByteOrder::Little;
    std::vector<bool> m_used;
    std::string m_problems;
    int m_leafDepth = 0;
};

// The fields of a record: each its stored bytes, empty for NULL.
std::vector<std::string> RecordFields(const std::string& record);

} // namespace v2test
