// The pages of an open version-2 file, read and changed one at a time: a bounded cache
// of clean pages, so that reading a file of any size costs the same memory, and
// transactions whose changed pages are committed in place through the journaled write,
// or dropped. Changing a file of any size costs the same memory too: once a
// transaction holds more changed pages than the cache's capacity, they go into the file
// before the commit, their originals journaled and synced first, as the 2.8 engine
// does; a rollback then puts the originals back from the journal.
//
// The caller holds the file's read lock while reading and its write lock from the
// first change to the end of the commit, and rolls back a hot journal before the
// pager reads; the pager itself takes no locks.
#pragma once

#include "db/v2/pages/file.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/journaled_write.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v2 {

class Pager {
public:
    static constexpr size_t kDefaultCapacity = 2048;  // clean pages kept: 2 MB

    // capacity: the clean pages kept, and the changed pages a transaction keeps in memory.
    explicit Pager(DatabaseFile& file, size_t capacity = kDefaultCapacity);
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    // As PRAGMA cache_size sets it (at least 10 pages, as in the 2.8 engine).
    void SetCapacity(size_t pages);

    // Learns the file's size and byte order, checking page 1; the other calls do this
    // on their own after construction or Forget().
    bool Open(std::string& error);
    // Drops every cached page, for a file another program may have changed; the next
    // call reads the file anew. Ends any transaction, as Rollback() does.
    void Forget();

    // A file of fewer than 1024 bytes has no pages and is little-endian until its first
    // change. Both read the file first if need be (0 and little-endian when that fails:
    // the next page access reports why).
    uint32_t PageCount();
    ByteOrder Order();

    // A page's bytes, valid until the next call of this pager that reads, adds or drops
    // pages (a changed page: until the transaction ends or rolls back past its change).
    // version, when asked for, gets a number unique in the process to these bytes: it
    // moves whenever they may change (their load, each Write, an undo), so that what is
    // derived from a page can be kept while it stays. scan: the page is the next of a
    // walk through a tree in key order, whose next pages, where the file holds them close
    // together, are read with it.
    const uint8_t* Read(uint32_t page, std::string& error, uint64_t* version = nullptr, bool scan = false);
    // Pages first to first + count - 1 read once in passing, as a count of a tree's
    // entries reads its leaves: pages[i] gets the cache's bytes when it holds the page,
    // else the file's, read in one go into buffer (count * kPageSize bytes) and not kept.
    // Valid as Read's. Fails when a page the cache lacks is not in the file (yet).
    bool ReadPassing(uint32_t first, uint32_t count, uint8_t* buffer, const uint8_t** pages, std::string& error);
    // The page to change, in a transaction: the first change keeps its original for
    // the journal. A file without pages first gets page 1 and the empty page 2.
    uint8_t* Write(uint32_t page, std::string& error);
    // Sets a page's bytes (from a buffer of the caller's, not a page of this pager),
    // leaving the page unchanged when they are the same.
    bool Store(uint32_t page, const uint8_t* bytes, std::string& error);
    // Adds a page of zeros at the end, to be written at the commit.
    bool Append(uint32_t& page, std::string& error);

    // Who holds the open transaction, where several parts of one process share the
    // pager (two names of one file): none, or what took it. The others must wait.
    const void* Holder() const { return m_holder; }
    void SetHolder(const void* holder) { m_holder = holder; }

    // Starts a transaction; does nothing in one.
    void Begin();
    bool InTransaction() const { return m_inTransaction; }
    // Whether the transaction changed a page or the page count.
    bool Changed() const
    {
        return m_inTransaction && (!m_dirty.empty() || m_spilledCount > 0 || m_pageCount != m_originalPageCount);
    }
    // Whether the transaction wrote into the file already (its changes outgrew the cache).
    bool WroteEarly() const { return m_journal && m_journal->Touched(); }
    // Journals the originals of the changed pages, writes the changes in place and
    // deletes the journal. On failure the file keeps its old content (or a journal
    // that restores it) and the transaction stays open, for Rollback().
    bool Commit(std::string& error, const WriteFaults& faults = {});
    // Drops the transaction's changes; after a failed commit the whole cache, as the
    // file may hold part of the commit until its journal is rolled back.
    void Rollback();

    // Nested savepoints in a transaction, for undoing one statement (0 outside one).
    // RollbackTo undoes every change since the savepoint was set, which stays set;
    // Release keeps the changes and ends it and every savepoint set after it. Setting
    // one is where changed pages beyond the capacity go into the file: no page a caller
    // still holds is moved then.
    int Savepoint();
    void RollbackTo(int savepoint);
    void Release(int savepoint);
    // Where an edit that sets no savepoint starts: changed pages beyond the capacity go
    // into the file there, as they do where one is set.
    void MakeRoom() { Spill(); }

    // Moves whenever page content may have changed: a cursor that saw another value
    // finds its place again.
    uint64_t ChangeCount() const { return m_changes; }
    // Moves whenever a page may have left the tree that held it (a page freed or added,
    // changes undone, the cache dropped): while it stays, a page that held an entry is
    // still a page of the same tree.
    uint64_t ReshapeCount() const { return m_reshapes; }
    // For the free list, as it takes a page in.
    void NoteFreed() { ++m_reshapes; }

    // For benchmarks and the tests of small changes.
    uint64_t PagesRead() const { return m_pagesRead; }
    const WriteCounts& LastCommit() const { return m_lastCommit; }
    size_t CachedPages() const { return m_frames.size(); }
    uint64_t PagesWrittenEarly() const { return m_pagesSpilled; }
    // Whether a clean page kept in the cache now differs from the file (another program
    // wrote it), or the file's size does.
    bool CacheDiffersFromFile(bool& differs, std::string& error);

private:
    using Bytes = std::array<uint8_t, kPageSize>;
    struct Frame {
        Bytes bytes;
        uint64_t version = 0;
        bool dirty = false;
        std::list<uint32_t>::iterator age;  // in m_clean while the frame is clean
    };
    // What a savepoint must put back: the page count then; the pages changed first
    // after it was set, which go back to their originals (those whose first change in
    // the transaction is marked with its serial or a later one); and the bytes then of
    // each page changed before and again since.
    struct SavedState {
        uint32_t pageCount = 0;
        uint32_t serial = 0;
        std::unordered_map<uint32_t, std::unique_ptr<Bytes>> pages;
    };
    class Changes;

    bool EnsureOpen(std::string& error);
    bool CreateFirstPages(std::string& error);
    bool AddPage(uint32_t& page, std::string& error);
    std::unique_ptr<Frame> NewFrame();
    Frame* Load(uint32_t page, std::string& error, bool scan = false);
    void MakeClean(uint32_t page, Frame& frame, bool leastRecent = false);
    void MakeDirty(uint32_t page, Frame& frame);
    void Drop(uint32_t page);
    void Evict();
    bool Original(uint32_t page, uint8_t* bytes, std::string& error);
    bool JournalOriginals(const std::vector<uint32_t>& pages, std::string& error);
    bool WritePages(const std::vector<uint32_t>& pages, std::string& error);
    void Spill();
    bool UndoSavepoint(SavedState& state, std::string& error);
    bool Spilled(uint32_t page) const { return page < m_spilled.size() && m_spilled[page]; }
    void SetSpilled(uint32_t page, bool spilled);
    uint32_t FirstChange(uint32_t page) const { return page < m_firstChange.size() ? m_firstChange[page] : 0; }
    void SetFirstChange(uint32_t page, uint32_t serial);
    void EndTransaction();

    DatabaseFile& m_file;
    size_t m_capacity;
    bool m_open = false;
    uint32_t m_pageCount = 0;
    ByteOrder m_order = ByteOrder::Little;

    std::unordered_map<uint32_t, std::unique_ptr<Frame>> m_frames;
    std::list<uint32_t> m_clean;  // clean pages, most recently used first
    // Frames of evicted pages, to reuse: a transaction that outgrows the cache evicts and
    // loads pages by the thousand. No more are kept than the cache holds.
    std::vector<std::unique_ptr<Frame>> m_spare;
    Frame* m_last = nullptr;                       // the frame loaded last, while in the cache
    uint32_t m_lastPage = 0;
    uint32_t m_lastScanRead = 0;        // the last page a walk through a tree read from the file
    std::vector<uint8_t> m_runBytes;    // the pages of one read

    bool m_inTransaction = false;
    const void* m_holder = nullptr;
    bool m_commitFailed = false;  // the file may differ from the cache until it is read anew
    uint32_t m_originalPageCount = 0;
    std::unordered_map<uint32_t, std::unique_ptr<Bytes>> m_originals;  // changed pages of the file as it was,
                                                                        // until journaled
    std::map<uint32_t, Frame*> m_dirty;                       // ascending, for the commit
    std::vector<SavedState> m_savepoints;
    // Once changed pages went into the file before the commit: the write, which holds
    // their originals, and the pages the file now holds changed.
    std::unique_ptr<JournaledWrite> m_journal;
    // By page: whether the file holds it changed (written early), and the serial of the
    // savepoint it was first changed under in the transaction (1: under none; 0: not
    // changed). A bit and four bytes a page of the file, whatever the change.
    std::vector<bool> m_spilled;
    size_t m_spilledCount = 0;
    std::vector<uint32_t> m_firstChange;
    uint32_t m_serial = 1;  // of the savepoint set last
    std::string m_broken;  // why the transaction can no longer be committed
    uint64_t m_pagesSpilled = 0;

    uint64_t m_changes = 0;
    uint64_t m_reshapes = 0;
    uint64_t m_pagesRead = 0;
    WriteCounts m_lastCommit;
};

} // namespace v2
