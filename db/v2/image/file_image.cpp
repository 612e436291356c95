// A whole version-2 file in memory, page 1 checked and decoded (see file_image.h).
#include "db/v2/image/file_image.h"

#include <cstring>

namespace v2 {

bool FileImage::Load(const uint8_t* bytes, size_t size, std::string& error)
{
    return Load(std::vector<uint8_t>(bytes, bytes + size), error);
}

bool FileImage::Load(std::vector<uint8_t>&& bytes, std::string& error)
{
    m_bytes = std::move(bytes);
    const uint64_t pages = m_bytes.size() / kPageSize;
    m_pageCount = uint32_t(pages > kMaxPageNumber ? kMaxPageNumber : pages);
    return m_pageCount == 0 || ParseHeader(error);
}

bool FileImage::ParseHeader(std::string& error)
{
    FileHeader header;
    if (!ReadFileHeader(m_bytes.data(), header, error))
        return false;
    m_order = header.order;
    m_freeListHead = header.freeListHead;
    m_freeCount = header.freeCount;
    for (int i = 0; i < kMetaCount; ++i)
        m_meta[i] = header.meta[i];
    return true;
}

uint64_t FileImage::Hash() const
{
    // Eight bytes at a time through a multiply and a rotate: fast, and any change of
    // content changes it with overwhelming likelihood (it guards nothing against intent).
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ m_bytes.size();
    size_t i = 0;
    for (; i + 8 <= m_bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, m_bytes.data() + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash = (hash << 31) | (hash >> 33);
    }
    for (; i < m_bytes.size(); ++i)
        hash = (hash ^ m_bytes[i]) * 0x100000001B3ull;
    return hash;
}

const uint8_t* FileImage::Page(uint32_t number) const
{
    if (number == 0 || number > m_pageCount)
        return nullptr;
    return m_bytes.data() + size_t(number - 1) * kPageSize;
}

} // namespace v2
