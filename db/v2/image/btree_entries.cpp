// Packed, sortable b-tree entries for building a whole file image (see btree_entries.h).
#include "db/v2/image/btree_entries.h"

#include <algorithm>
#include <cstring>

namespace v2 {

namespace {

// Packs 8 key bytes starting at from, the first byte highest, so that comparing two results as
// integers gives the same order as comparing the bytes unsigned. Positions past the end count as
// 0: "ab" from 0 gives 0x6162000000000000.
uint64_t KeyPrefix(std::string_view key, size_t from)
{
    uint64_t prefix = 0;
    for (size_t i = from; i < from + 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? uint8_t(key[i]) : 0);
    return prefix;
}

} // namespace

void BtreeEntries::Reserve(size_t entries, size_t bytes)
{
    m_entries.reserve(entries);
    m_bytes.reserve(bytes);
}

void BtreeEntries::Add(std::string_view key, std::string_view data)
{
    // The offset is the buffer's size before the two appends below. An offset, unlike a pointer,
    // stays right when the buffer grows and moves.
    m_entries.push_back({{KeyPrefix(key, 0), KeyPrefix(key, 8)}, m_bytes.size(), uint32_t(key.size()), uint32_t(data.size())});
    m_bytes.append(key.data(), key.size());
    m_bytes.append(data.data(), data.size());
}

void BtreeEntries::Clear()
{
    m_entries.clear();
    m_bytes.clear();
}

std::string_view BtreeEntries::Key(size_t i) const
{
    const Entry& entry = m_entries[i];
    return std::string_view(m_bytes.data() + entry.offset, entry.keySize);
}

std::string_view BtreeEntries::Data(size_t i) const
{
    const Entry& entry = m_entries[i];
    // Data follows its key directly. The view points into m_bytes, so a later Add or Clear can
    // invalidate it.
    return std::string_view(m_bytes.data() + entry.offset + entry.keySize, entry.dataSize);
}

bool BtreeEntries::Less(const std::string& bytes, const Entry& a, const Entry& b)
{
    // Equal prefixes may still hide a difference in length within the first 8 bytes
    // (zero padding), so ties go to the full comparison.
    if (a.prefix[0] != b.prefix[0])
        return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1])
        return a.prefix[1] < b.prefix[1];
    return CompareKeys(std::string_view(bytes.data() + a.offset, a.keySize),
                       std::string_view(bytes.data() + b.offset, b.keySize)) < 0;
}

void BtreeEntries::Sort()
{
    // Rows usually arrive in rowid order already.
    if (IsStrictlyAscending())
        return;
    // Only the entry records move; the packed bytes stay where their offsets say. Equal keys end
    // up side by side, where IsStrictlyAscending finds them.
    std::sort(m_entries.begin(), m_entries.end(),
              [this](const Entry& a, const Entry& b) { return Less(m_bytes, a, b); });
}

bool BtreeEntries::IsStrictlyAscending() const
{
    // Starts at the second entry, so zero or one entry counts as ascending.
    for (size_t i = 1; i < m_entries.size(); ++i)
        if (!Less(m_bytes, m_entries[i - 1], m_entries[i]))
            return false;
    return true;
}

} // namespace v2
