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

// The same in steps, for a writer that changes the file before it is done, as the page
// cache does when its changed pages outgrow it: originals are kept in the journal
// (Keep), made durable with their count (Sync), and only then may the pages they are
// the originals of be written (Write); Finish makes the write whole, PutBack undoes it.
class JournaledWrite {
public:
    // file as for WriteJournaled.
    JournaledWrite(DatabaseFile& file, uint32_t oldPageCount, const WriteFaults& faults = {});
    // A write neither finished nor put back that touched the file leaves its journal, for
    // the next reader to roll back; one that did not deletes it.
    ~JournaledWrite();
    JournaledWrite(const JournaledWrite&) = delete;
    JournaledWrite& operator=(const JournaledWrite&) = delete;

    // Checks that the file may be written as it was read: under the write lock, of the
    // size it had. First of all.
    bool Start(std::string& error);
    // Keeps the original of a page within the old size; a page kept before stays as kept.
    bool Keep(uint32_t page, const uint8_t* original, std::string& error);
    bool Kept(uint32_t page) const { return page < m_recordOf.size() && m_recordOf[page] != 0; }
    // The original of a kept page back.
    bool Original(uint32_t page, uint8_t* bytes, std::string& error);
    // Every original kept is on disk with its count, synced: their pages may change.
    bool Sync(std::string& error);
    // Writes count pages from first on, each beyond the old size or kept before the last
    // Sync. A failure leaves the write for PutBack.
    bool Write(uint32_t first, const uint8_t* bytes, size_t count, std::string& error);
    // The file cut to newPageCount pages when longer, synced, and the journal deleted: the
    // write is whole. On failure the old content is put back (see PutBack).
    bool Finish(uint32_t newPageCount, std::string& error);
    // The old content back: the original pages from the journal, the old size, synced;
    // then the journal goes. If that fails too, error gains why, and the journal stays
    // for the next reader to roll back.
    void PutBack(std::string& error);

    // Whether the file itself may differ from before.
    bool Touched() const { return m_touched; }
    const WriteCounts& Counts() const { return m_counts; }

private:
    uint64_t RecordOffset(size_t record) const;
    bool SyncFails() { return ++m_syncs == m_faults.failSync; }
    bool FlushRecords(std::string& error);
    bool OpenJournal(std::string& error);
    bool WriteJournal(uint64_t offset, const void* bytes, size_t length, std::string& error);
    bool SyncJournal(std::string& error);
    bool SyncDatabase(std::string& error);
    void DiscardJournal();
    bool RestoreFromJournal(std::string& error);

    DatabaseFile& m_file;
    const uint32_t m_oldPages;
    const WriteFaults m_faults;
    const std::string m_journalPath;
    const uint32_t m_checksumStart;
    WriteCounts m_counts;

    std::vector<uint8_t> m_tail;     // bytes after the last whole page
    std::vector<uint8_t> m_records;  // records not yet in the journal
    std::vector<uint32_t> m_recordOf;  // by page: its record, from 1; 0 for a page not kept
    size_t m_recordCount = 0;        // records kept
    size_t m_flushedCount = 0;       // ... written into the journal
    size_t m_syncedCount = 0;        // ... synced there and counted in its header
    int m_journal = -1;
    bool m_journalCreated = false;
    bool m_folderSynced = false;
    uint32_t m_filePages = 0;        // the pages the file has now
    size_t m_pagesWritten = 0;
    int m_syncs = 0;
    bool m_touched = false;
    bool m_done = false;             // finished or put back
};

} // namespace v2
