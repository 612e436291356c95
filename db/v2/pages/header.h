// Page 1 of a version-2 file: its header text and magic number, which tell the byte
// order, the head and length of the free list, and the meta values.
#pragma once

#include <cstdint>
#include <string>

#include "db/v2/pages/format.h"

namespace v2 {

struct FileHeader {
    ByteOrder order = ByteOrder::Little;
    uint32_t freeListHead = 0;
    uint32_t freeCount = 0;
    int32_t meta[kMetaCount] = {};  // the schema cookie first, the file format second
};

// Reads page 1; false, with the engine's message, when it is no version-2 header of a
// format this program reads.
bool ReadFileHeader(const uint8_t* page, FileHeader& header, std::string& error);

} // namespace v2
