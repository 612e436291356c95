// Writing changed pages over the file in place, safely: other programs keep the file
// open, so it is never replaced, and a crash at any moment leaves the old or the new
// content. Both the whole-image save and the page cache's commit write through here.
//
// The order is the 2.8 engine's, so that it too can roll back what a crash interrupts:
// the rollback journal with the original bytes of every page that will change is
// written and synced first (with its directory), then the changed pages are written
// and the file synced, then the journal is deleted.
#pragma once

#include "db/v2/pages/file.h"

#include <cstdint>
#include <functional>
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

// What one write costs, for benchmarks and the tests of small changes.
struct WriteCounts {
    uint64_t bytesJournaled = 0;  // header and records
    uint64_t bytesWritten = 0;    // into the database file
};

// The pages a write changes, told by whoever holds them.
class PageChanges {
public:
    using KeepOriginal = std::function<bool(uint32_t page, const uint8_t* original, std::string& error)>;

    virtual ~PageChanges() = default;
    // Hands keep the original bytes of every page of the old file that will change or
    // be cut off, in ascending order, each once.
    virtual bool ForEachOriginal(const KeepOriginal& keep, std::string& error) = 0;
    // The pages to write, ascending; asked after ForEachOriginal.
    virtual std::vector<uint32_t> PagesToWrite() = 0;
    // The new bytes of a page to write, valid until the write ends.
    virtual const uint8_t* NewContent(uint32_t page) = 0;
};

// Writes the changes over the file, which the caller holds under the write lock and
// which had oldPageCount pages when it was read; afterwards it has newPageCount. On
// failure, with the reason in error, the file keeps its previous content: the old
// pages are put back at once, or, if even that fails, the journal stays for the next
// reader to roll back.
bool WriteJournaled(DatabaseFile& file, uint32_t oldPageCount, uint32_t newPageCount, PageChanges& changes,
                    std::string& error, const WriteFaults& faults = {}, WriteCounts* counts = nullptr);

} // namespace v2
