// Constants and integer encodings of the version-2 file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace v2 {

constexpr size_t kPageSize = 1024;
constexpr char kHeaderText[] = "** This file contains an SQLite 2.1 database **";  // 47 bytes and a zero
constexpr uint32_t kMagic = 0xDAE37528;
constexpr size_t kPageHeaderSize = 8;
constexpr size_t kCellHeaderSize = 12;
constexpr size_t kMaxLocalPayload = 236;  // a larger payload continues on overflow pages
constexpr size_t kOverflowDataSize = 1020;
constexpr size_t kMaxRecordSize = 1048576;
constexpr uint32_t kMaxPageNumber = 1073741823;
constexpr int kFileFormat = 4;
constexpr uint32_t kMasterRoot = 2;  // the root page of sqlite_master

// Page 1 offsets.
constexpr size_t kMagicOffset = 48;
constexpr size_t kFreeListOffset = 52;
constexpr size_t kFreeCountOffset = 56;
constexpr size_t kMetaOffset = 60;  // nine signed meta values; the first is the schema cookie
constexpr int kMetaCount = 9;

// Journal.
constexpr size_t kJournalHeaderSize = 20;
constexpr size_t kJournalRecordSize = 4 + kPageSize + 4;
constexpr uint8_t kJournalMagic1[8] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD4};
constexpr uint8_t kJournalMagic2[8] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD5};
constexpr uint8_t kJournalMagic3[8] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD6};

// Integers of the b-tree layer are stored in the byte order of the machine that made
// the file; the file keeps that order for life.
enum class ByteOrder { Little, Big };

inline uint16_t Get16(const uint8_t* p, ByteOrder order)
{
    return order == ByteOrder::Little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t Get32(const uint8_t* p, ByteOrder order)
{
    return order == ByteOrder::Little
        ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
        : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void Put16(uint8_t* p, uint16_t value, ByteOrder order)
{
    if (order == ByteOrder::Little) {
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
    } else {
        p[0] = uint8_t(value >> 8);
        p[1] = uint8_t(value);
    }
}

inline void Put32(uint8_t* p, uint32_t value, ByteOrder order)
{
    if (order == ByteOrder::Little) {
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        p[3] = uint8_t(value >> 24);
    } else {
        p[0] = uint8_t(value >> 24);
        p[1] = uint8_t(value >> 16);
        p[2] = uint8_t(value >> 8);
        p[3] = uint8_t(value);
    }
}

// Row keys (and the rowid at the end of index keys): the signed rowid with its sign
// bit flipped, big-endian in every file, so that byte order is numeric order.
constexpr size_t kRowKeySize = 4;

inline int32_t DecodeRowKey(const uint8_t* p)
{
    return int32_t(Get32(p, ByteOrder::Big) ^ 0x80000000u);
}

inline void EncodeRowKey(uint8_t* p, int32_t rowid)
{
    Put32(p, uint32_t(rowid) ^ 0x80000000u, ByteOrder::Big);
}

// The engine's words for damage, the reason after them.
inline std::string Malformed(const std::string& reason)
{
    return "database disk image is malformed: " + reason;
}

constexpr uint32_t kUsableSpace = uint32_t(kPageSize - kPageHeaderSize);  // of a b-tree page, for cells and free blocks

// An empty b-tree page: no cells, one free block over the whole page.
inline void FormatEmptyPage(uint8_t* page, ByteOrder order)
{
    std::memset(page, 0, kPageSize);
    Put16(page + 6, uint16_t(kPageHeaderSize), order);
    Put16(page + kPageHeaderSize, uint16_t(kUsableSpace), order);
}

} // namespace v2
