// Writing a new file image over the old file in place, safely: other programs keep the
// file open, so it is never replaced, and a crash at any moment leaves the old or the
// new content.
//
// The order is the 2.8 engine's, so that it too can roll back what a crash interrupts:
// the rollback journal with the original bytes of every page that will change is
// written and synced first (with its directory), then the changed pages are written
// and the file synced, then the journal is deleted.
#pragma once

#include "db/v2/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v2 {

// Test hooks: make one step fail as a full disk or an I/O error would.
struct WriteFaults {
    int failPageWrite = 0;       // the n-th page written into the database fails (from 1; 0: none)
    bool failJournalWrite = false;
    int failSync = 0;            // the n-th sync fails: journal, journal again, its folder, the database
    bool failRestore = false;    // putting the old pages back after a failure fails as well
};

// Writes image (whole pages) over the file, which the caller holds under the write
// lock and whose content, oldPageCount pages, it has just read. Only pages that differ
// are written. On failure, with the reason in error, the file keeps its previous
// content: the old pages are put back at once, or, if even that fails, the journal
// stays for the next reader to roll back.
bool WriteInPlace(DatabaseFile& file, uint32_t oldPageCount, const std::vector<uint8_t>& image, std::string& error,
                  const WriteFaults& faults = {});

} // namespace v2
