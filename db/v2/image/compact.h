// VACUUM of a version-2 file, as the 2.8 engine's VACUUM leaves a file: no free pages,
// every tree packed, the roots from page 3 on in the order of sqlite_master, every row,
// key and text as stored, the schema cookie moved by one. Neither the file nor the new
// one is held whole: the trees are read page by page and the new file built page by
// page into a scratch file beside it, then written over the file in place with its
// journal, as the 2.8 engine copies its VACUUM back.
#pragma once

#include <string>

#include "db/v2/pages/file.h"
#include "db/v2/pages/journaled_write.h"
#include "db/v2/pages/pager.h"

namespace v2 {

// The file rebuilt: its pager reads it (holding no changes) under the write lock; the
// pager's cache is stale afterwards. False, with the reason, when the file cannot be
// read whole or the new one cannot be written; the file then keeps its content.
bool CompactFile(Pager& pager, DatabaseFile& file, std::string& error, const WriteFaults& faults = {});

} // namespace v2
