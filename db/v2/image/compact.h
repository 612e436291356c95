// VACUUM of a version-2 file: its image built anew from the entries of its trees, as
// the 2.8 engine's VACUUM leaves a file: no free pages, every tree packed, the roots
// from page 3 on in the order of sqlite_master, every row, key and text as stored,
// the schema cookie moved by one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/v2/image/file_image.h"

namespace v2 {

// meta: the meta values page 1 is to hold (the cookie before it moves); none: the
// image's own. False, with the reason, when the image cannot be read whole.
bool CompactImage(const FileImage& image, const int32_t* meta, std::vector<uint8_t>& compacted, std::string& error);

} // namespace v2
