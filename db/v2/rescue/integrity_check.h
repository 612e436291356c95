// The integrity check of a version-2 file image, answered as the 2.8 engine's
// PRAGMA integrity_check answers: one row "ok", or one row per problem.
//
// It walks every b-tree (page 2 and each root sqlite_master names), checking each
// page, the key order against the keys around its subtree, the depth of its leaves
// and every overflow chain's length; then the free list, and that every page is used
// exactly once; then every index against its table's rows, keys rebuilt from the
// stored texts. B-tree problems come as one row "*** in database NAME ***" followed
// by one line per problem; index problems, and records that cannot be read, as
// rows of their own. Where the 2.8 engine's check has words for a problem they are
// used; it does not check the keys against the key after their page (such a key is
// found by a scan but not by a search), leaf depths, empty pages below a root or the
// records themselves, which are reported too, in words of their own.
#pragma once

#include <string>
#include <vector>

#include "db/v2/image/file_image.h"

namespace v2 {

std::vector<std::string> CheckIntegrity(const FileImage& image, const std::string& database);

} // namespace v2
