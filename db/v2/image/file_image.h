// The bytes of a whole version-2 file in memory, with page 1 checked and decoded.
//
// Everything that reads pages goes through Page(), which refuses page numbers the
// file does not have; the b-tree and record readers build on that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/v2/pages/format.h"
#include "db/v2/pages/header.h"

namespace v2 {

class FileImage {
public:
    // Takes a copy of the file's bytes (the fuzz target and the tests hand in buffers).
    bool Load(const uint8_t* bytes, size_t size, std::string& error);
    // Takes the bytes over without copying them.
    bool Load(std::vector<uint8_t>&& bytes, std::string& error);

    // A file of fewer than one page is an empty database with no pages at all.
    bool IsEmpty() const { return m_pageCount == 0; }
    uint32_t PageCount() const { return m_pageCount; }
    ByteOrder Order() const { return m_order; }

    // Page number (from 1), or none when the file has no such page.
    const uint8_t* Page(uint32_t number) const;

    int32_t Meta(int index) const { return m_meta[index]; }
    uint32_t FreeListHead() const { return m_freeListHead; }
    uint32_t FreeCount() const { return m_freeCount; }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    // A fast hash of the bytes, to tell whether a file that looks touched really changed.
    uint64_t Hash() const;

private:
    bool ParseHeader(std::string& error);

    std::vector<uint8_t> m_bytes;
    uint32_t m_pageCount = 0;
    ByteOrder m_order = ByteOrder::Little;
    int32_t m_meta[kMetaCount] = {};
    uint32_t m_freeListHead = 0;
    uint32_t m_freeCount = 0;
};


} // namespace v2
