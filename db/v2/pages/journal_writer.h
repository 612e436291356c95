// Writing a new file image over the old file in place, safely: only the pages that
// differ from the file's are journaled and written, through the journaled write that
// the page cache's commit uses too.
#pragma once

#include "db/v2/pages/file.h"
#include "db/v2/pages/journaled_write.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v2 {

// Writes image (whole pages) over the file, which the caller holds under the write
// lock and whose content, oldPageCount pages, it has just read. Only pages that differ
// are written. On failure, with the reason in error, the file keeps its previous
// content: the old pages are put back at once, or, if even that fails, the journal
// stays for the next reader to roll back.
bool WriteInPlace(DatabaseFile& file, uint32_t oldPageCount, const std::vector<uint8_t>& image, std::string& error,
                  const WriteFaults& faults = {});

} // namespace v2
