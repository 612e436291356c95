// A whole version-2 file in memory, page 1 checked and decoded (see file_image.h).
#include "db/v2/image/file_image.h"

#include <cstring>

namespace v2 {

std::string Malformed(const std::string& reason)
{
    return "database disk image is malformed: " + reason;
}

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
    const uint8_t* page = m_bytes.data();
    if (std::memcmp(page, kHeaderText, sizeof kHeaderText) != 0) {
        error = "file is encrypted or is not a database";
        return false;
    }
    if (Get32(page + kMagicOffset, ByteOrder::Little) == kMagic)
        m_order = ByteOrder::Little;
    else if (Get32(page + kMagicOffset, ByteOrder::Big) == kMagic)
        m_order = ByteOrder::Big;
    else {
        error = "file is encrypted or is not a database";
        return false;
    }
    m_freeListHead = Get32(page + kFreeListOffset, m_order);
    m_freeCount = Get32(page + kFreeCountOffset, m_order);
    for (int i = 0; i < kMetaCount; ++i)
        m_meta[i] = int32_t(Get32(page + kMetaOffset + 4 * size_t(i), m_order));
    // Formats 0 (never written) to 4 are readable; later engines' formats are not.
    if (m_meta[1] < 0 || m_meta[1] > kFileFormat) {
        error = "unsupported file format";
        return false;
    }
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
