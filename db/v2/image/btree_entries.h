// The entries of one b-tree being written: keys and data packed in one buffer, so that
// half a million rows cost little beyond their own bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/v2/btree/btree_search.h"

namespace v2 {

class BtreeEntries {
public:
    void Reserve(size_t entries, size_t bytes);
    void Add(std::string_view key, std::string_view data = {});
    void Clear();

    // Puts the entries in b-tree order: key bytes compared unsigned, a key that is a
    // prefix of another first.
    void Sort();
    // True when every key is greater than the one before it, as a b-tree needs.
    bool IsStrictlyAscending() const;

    size_t Count() const { return m_entries.size(); }
    std::string_view Key(size_t i) const;
    std::string_view Data(size_t i) const;
    size_t PayloadBytes() const { return m_bytes.size(); }

private:
    struct Entry {
        uint64_t prefix[2];  // the first 16 key bytes, big-endian: most comparisons end here
        uint64_t offset;
        uint32_t keySize;
        uint32_t dataSize;
    };
    static bool Less(const std::string& bytes, const Entry& a, const Entry& b);

    std::string m_bytes;
    std::vector<Entry> m_entries;
};


} // namespace v2
