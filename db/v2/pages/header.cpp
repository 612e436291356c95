// Reading page 1 of a version-2 file (see header.h).
#include "db/v2/pages/header.h"

#include <cstring>

namespace v2 {

bool ReadFileHeader(const uint8_t* page, FileHeader& header, std::string& error)
{
    if (std::memcmp(page, kHeaderText, sizeof kHeaderText) != 0) {
        error = "file is encrypted or is not a database";
        return false;
    }
    if (Get32(page + kMagicOffset, ByteOrder::Little) == kMagic)
        header.order = ByteOrder::Little;
    else if (Get32(page + kMagicOffset, ByteOrder::Big) == kMagic)
        header.order = ByteOrder::Big;
    else {
        error = "file is encrypted or is not a database";
        return false;
    }
    header.freeListHead = Get32(page + kFreeListOffset, header.order);
    header.freeCount = Get32(page + kFreeCountOffset, header.order);
    for (int i = 0; i < kMetaCount; ++i)
        header.meta[i] = int32_t(Get32(page + kMetaOffset + 4 * size_t(i), header.order));
    // Formats 0 (never written) to 4 are readable; later engines' formats are not.
    if (header.meta[1] < 0 || header.meta[1] > kFileFormat) {
        error = "unsupported file format";
        return false;
    }
    return true;
}

} // namespace v2
