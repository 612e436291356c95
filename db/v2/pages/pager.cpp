// The page cache and its transactions and savepoints (see pager.h).
#include "db/v2/pages/pager.h"

#include "db/v2/pages/header.h"

#include "db/v2/pages/format.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace v2 {

namespace {

constexpr size_t kMinimumCapacity = 10;
constexpr size_t kRunPages = 256;  // pages gathered into one write
constexpr size_t kReadAhead = 32;  // pages a scan reads at once: a table's leaves lie among its indexes' pages
constexpr uint32_t kScanGap = 8;   // how far past a walk's last read its next page may lie

// The versions of page bytes, unique in the process (see Pager::Read).
uint64_t NewVersion()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

} // namespace

// The transaction's pages for the journaled write: those that differ from their
// originals, or are new.
class Pager::Changes : public PageChanges {
public:
    // Each dirty frame is compared with its original once, here, so a page changed and then
    // changed back costs neither a journal record nor a write. An added page has no original and
    // is listed even if it is still all zeros.
    explicit Changes(Pager& pager) : m_pager(pager)
    {
        for (const auto& [page, frame] : pager.m_dirty) {
            const auto original = pager.m_originals.find(page);
            if (original != pager.m_originals.end() && *original->second == frame->bytes)
                continue;
            m_writes.push_back(page);
        }
    }

    bool Empty() const { return m_writes.empty(); }

    bool ForEachOriginal(const KeepOriginal& keep, std::string& error) override
    {
        Bytes original;
        for (uint32_t page : m_writes)
            if (page <= m_pager.m_originalPageCount
                && !(m_pager.Original(page, original.data(), error) && keep(page, original.data(), error)))
                return false;
        return true;
    }

    std::vector<uint32_t> PagesToWrite() override { return m_writes; }

    const uint8_t* NewContent(uint32_t page) override { return m_pager.m_dirty.at(page)->bytes.data(); }

private:
    Pager& m_pager;
    std::vector<uint32_t> m_writes;  // ascending, as m_dirty is
};

// At least one clean page is kept, because Load puts the new frame at the front and then evicts
// from the back: with a capacity of 0 it would return a pointer to a freed frame.
Pager::Pager(DatabaseFile& file, size_t capacity) : m_file(file), m_capacity(std::max<size_t>(capacity, 1))
{
}

Pager::~Pager()
{
    Forget();
}

void Pager::SetCapacity(size_t pages)
{
    m_capacity = std::max(pages, kMinimumCapacity);
    Evict();
}

void Pager::Forget()
{
    // Pages the transaction wrote early go back first: the file must not keep half of it.
    if (m_journal) {
        std::string ignored;
        m_journal->PutBack(ignored);
        m_journal.reset();
    }
    m_frames.clear();
    m_last = nullptr;
    m_lastScanRead = 0;
    m_clean.clear();
    m_dirty.clear();
    m_originals.clear();
    m_savepoints.clear();
    m_spilled.clear();
    m_spilledCount = 0;
    m_firstChange.clear();
    m_broken.clear();
    m_inTransaction = false;
    m_commitFailed = false;
    m_open = false;
    m_pageCount = 0;
    m_order = ByteOrder::Little;
    ++m_changes;
    ++m_reshapes;
}

bool Pager::Open(std::string& error)
{
    Forget();
    const int64_t size = m_file.Size();
    if (size < 0) {
        error = "disk I/O error: cannot learn the size of " + m_file.Path();
        return false;
    }
    const uint64_t pages = uint64_t(size) / kPageSize;
    m_pageCount = uint32_t(std::min<uint64_t>(pages, kMaxPageNumber));
    if (m_pageCount > 0) {
        m_open = true;  // lets Load read page 1
        const Frame* first = Load(1, error);
        FileHeader header;
        if (!first || !ReadFileHeader(first->bytes.data(), header, error)) {
            Forget();
            return false;
        }
        m_order = header.order;
    }
    m_open = true;
    return true;
}

bool Pager::EnsureOpen(std::string& error)
{
    return m_open || Open(error);
}

uint32_t Pager::PageCount()
{
    std::string ignored;
    EnsureOpen(ignored);
    return m_pageCount;
}

ByteOrder Pager::Order()
{
    std::string ignored;
    EnsureOpen(ignored);
    return m_order;
}

bool Pager::CacheDiffersFromFile(bool& differs, std::string& error)
{
    differs = false;
    if (!m_open)
        return true;
    const int64_t size = m_file.Size();
    if (size < 0 || uint64_t(size) / kPageSize != m_pageCount) {
        differs = true;
        return true;
    }
    Bytes now;
    for (const auto& [page, frame] : m_frames) {
        if (frame->dirty)
            continue;
        if (!m_file.ReadAt(uint64_t(page - 1) * kPageSize, now.data(), kPageSize, error))
            return false;
        if (now != frame->bytes) {
            differs = true;
            return true;
        }
    }
    return true;
}

std::unique_ptr<Pager::Frame> Pager::NewFrame()
{
    if (m_spare.empty())
        return std::make_unique<Frame>();
    std::unique_ptr<Frame> frame = std::move(m_spare.back());
    m_spare.pop_back();
    return frame;
}

Pager::Frame* Pager::Load(uint32_t page, std::string& error, bool scan)
{
    // A search reads the page it stands on again and again: the last one is at hand.
    if (m_last && m_lastPage == page)
        return m_last;
    const auto found = m_frames.find(page);
    if (found != m_frames.end()) {
        Frame& frame = *found->second;
        if (!frame.dirty)
            m_clean.splice(m_clean.begin(), m_clean, frame.age);
        m_lastPage = page;
        return m_last = &frame;
    }
    // The next page of a walk through a tree that lies just past the walk's last read: the
    // pages after it, likely the walk's next ones, come in the same read. A run stops
    // before any page the cache holds, whose bytes may be changed ones.
    const bool close = scan && page > m_lastScanRead && page - m_lastScanRead <= kScanGap;
    const uint32_t most = close ? uint32_t(std::min<size_t>(kReadAhead, std::max<size_t>(m_capacity / 2, 1))) : 1;
    uint32_t run = 1;
    while (run < most && page + run <= m_pageCount && !m_frames.count(page + run))
        ++run;
    m_runBytes.resize(size_t(run) * kPageSize);
    std::string ignored;
    if (run > 1 && !m_file.ReadAt(uint64_t(page - 1) * kPageSize, m_runBytes.data(), m_runBytes.size(), ignored))
        run = 1;  // the page alone says what is wrong, if anything
    if (run == 1 && !m_file.ReadAt(uint64_t(page - 1) * kPageSize, m_runBytes.data(), kPageSize, error))
        return nullptr;
    if (scan)
        m_lastScanRead = page + run - 1;
    Frame* loaded = nullptr;
    // The page asked for goes in last, as the most recent.
    for (uint32_t i = run; i-- > 0;) {
        std::unique_ptr<Frame> frame = NewFrame();
        std::memcpy(frame->bytes.data(), m_runBytes.data() + size_t(i) * kPageSize, kPageSize);
        ++m_pagesRead;
        frame->version = NewVersion();
        loaded = frame.get();
        m_frames.emplace(page + i, std::move(frame));
        MakeClean(page + i, *loaded);
    }
    Evict();
    m_lastPage = page;
    return m_last = loaded;
}

// leastRecent: the first to be evicted.
void Pager::MakeClean(uint32_t page, Frame& frame, bool leastRecent)
{
    frame.dirty = false;
    frame.age = leastRecent ? m_clean.insert(m_clean.end(), page) : m_clean.insert(m_clean.begin(), page);
}

void Pager::MakeDirty(uint32_t page, Frame& frame)
{
    if (frame.dirty)
        return;
    m_clean.erase(frame.age);
    frame.dirty = true;
    m_dirty.emplace(page, &frame);
}

// Takes a page out of the cache, whatever its state.
void Pager::Drop(uint32_t page)
{
    const auto found = m_frames.find(page);
    if (found == m_frames.end())
        return;
    if (found->second->dirty)
        m_dirty.erase(page);
    else
        m_clean.erase(found->second->age);
    if (m_spare.size() < m_capacity)
        m_spare.push_back(std::move(found->second));
    m_frames.erase(found);
    m_last = nullptr;
}

void Pager::Evict()
{
    while (m_clean.size() > m_capacity) {
        const auto found = m_frames.find(m_clean.back());
        if (m_spare.size() < m_capacity)
            m_spare.push_back(std::move(found->second));
        m_frames.erase(found);
        m_clean.pop_back();
        m_last = nullptr;
    }
}

const uint8_t* Pager::Read(uint32_t page, std::string& error, uint64_t* version, bool scan)
{
    if (!EnsureOpen(error))
        return nullptr;
    if (page == 0 || page > m_pageCount) {
        error = Malformed("page " + std::to_string(page) + " is not in the file of " + std::to_string(m_pageCount)
                          + " pages");
        return nullptr;
    }
    const Frame* frame = Load(page, error, scan);
    if (frame && version)
        *version = frame->version;
    return frame ? frame->bytes.data() : nullptr;
}

bool Pager::ReadPassing(uint32_t first, uint32_t count, uint8_t* buffer, const uint8_t** pages, std::string& error)
{
    if (!EnsureOpen(error))
        return false;
    if (first == 0 || count == 0 || first > m_pageCount || count > m_pageCount - first + 1) {
        error = Malformed("page " + std::to_string(first + (first == 0 ? 0 : count - 1)) + " is not in the file of "
                          + std::to_string(m_pageCount) + " pages");
        return false;
    }
    bool cached = true;
    for (uint32_t i = 0; i < count; ++i) {
        const auto found = m_frames.find(first + i);
        pages[i] = found != m_frames.end() ? found->second->bytes.data() : nullptr;
        cached = cached && pages[i];
    }
    if (!cached && !m_file.ReadAt(uint64_t(first - 1) * kPageSize, buffer, size_t(count) * kPageSize, error))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!pages[i]) {
            pages[i] = buffer + size_t(i) * kPageSize;
            ++m_pagesRead;
        }
    }
    return true;
}

uint8_t* Pager::Write(uint32_t page, std::string& error)
{
    if (!m_inTransaction) {
        error = "cannot change the database outside a transaction";
        return nullptr;
    }
    if (!m_broken.empty()) {
        error = m_broken;
        return nullptr;
    }
    if (!EnsureOpen(error) || (m_pageCount == 0 && !CreateFirstPages(error)) || !Read(page, error))
        return nullptr;
    Frame& frame = *m_frames.at(page);
    SavedState* savepoint = m_savepoints.empty() ? nullptr : &m_savepoints.back();
    const uint32_t firstChange = FirstChange(page);
    // Changed before the savepoint: its bytes now are what the savepoint puts back.
    if (savepoint && firstChange != 0 && firstChange < savepoint->serial && page <= savepoint->pageCount
        && !savepoint->pages.count(page))
        savepoint->pages.emplace(page, std::make_unique<Bytes>(frame.bytes));
    // Unchanged in the transaction: its bytes are the file's as it was. Once the
    // transaction has its journal (it outgrew the cache), they go there at once.
    if (firstChange == 0) {
        if (page <= m_originalPageCount && m_journal && !m_journal->Keep(page, frame.bytes.data(), error))
            return nullptr;
        if (page <= m_originalPageCount && !m_journal)
            m_originals.emplace(page, std::make_unique<Bytes>(frame.bytes));
        SetFirstChange(page, savepoint ? savepoint->serial : 1);
    }
    MakeDirty(page, frame);
    frame.version = NewVersion();
    ++m_changes;
    return frame.bytes.data();
}

bool Pager::Store(uint32_t page, const uint8_t* bytes, std::string& error)
{
    const uint8_t* current = Read(page, error);
    if (!current)
        return false;
    if (std::memcmp(current, bytes, kPageSize) == 0)
        return true;
    uint8_t* changed = Write(page, error);
    if (changed)
        std::memcpy(changed, bytes, kPageSize);
    return changed != nullptr;
}

bool Pager::Append(uint32_t& page, std::string& error)
{
    if (!m_inTransaction) {
        error = "cannot change the database outside a transaction";
        return false;
    }
    if (!m_broken.empty()) {
        error = m_broken;
        return false;
    }
    return EnsureOpen(error) && (m_pageCount > 0 || CreateFirstPages(error)) && AddPage(page, error);
}

bool Pager::AddPage(uint32_t& page, std::string& error)
{
    if (m_pageCount >= kMaxPageNumber) {
        error = "database or disk is full: the file has the most pages the format allows";
        return false;
    }
    page = ++m_pageCount;
    ++m_reshapes;
    // A page the file still holds from pages written early and cut off since goes first.
    Drop(page);
    SetFirstChange(page, m_savepoints.empty() ? 1 : m_savepoints.back().serial);
    std::unique_ptr<Frame> frame = NewFrame();
    frame->bytes.fill(0);
    frame->version = NewVersion();
    frame->dirty = true;
    m_dirty.emplace(page, frame.get());
    m_frames[page] = std::move(frame);
    ++m_changes;
    return true;
}

// What the engine's first write makes of an empty file: the header page and the
// empty root of sqlite_master.
bool Pager::CreateFirstPages(std::string& error)
{
    m_order = ByteOrder::Little;
    // These calls give pages 1 and 2, so the first page a caller gets from Append on an empty file
    // is 3.
    uint32_t header = 0, master = 0;
    if (!AddPage(header, error) || !AddPage(master, error))
        return false;
    uint8_t* first = m_frames.at(header)->bytes.data();
    std::memcpy(first, kHeaderText, sizeof kHeaderText);
    Put32(first + kMagicOffset, kMagic, m_order);
    FormatEmptyPage(m_frames.at(master)->bytes.data(), m_order);
    return true;
}

void Pager::Begin()
{
    if (m_inTransaction)
        return;
    // The size the transaction starts from (a failure to read it shows at the first access).
    std::string ignored;
    EnsureOpen(ignored);
    m_inTransaction = true;
    m_commitFailed = false;
    m_originalPageCount = m_pageCount;
}

// A page's bytes as the file held them before the transaction.
bool Pager::Original(uint32_t page, uint8_t* bytes, std::string& error)
{
    const auto original = m_originals.find(page);
    if (original != m_originals.end()) {
        std::memcpy(bytes, original->second->data(), kPageSize);
        return true;
    }
    if (m_journal && m_journal->Kept(page))
        return m_journal->Original(page, bytes, error);
    // Neither changed nor written: the file holds it as it was.
    return m_file.ReadAt(uint64_t(page - 1) * kPageSize, bytes, kPageSize, error);
}

// Puts the originals of the pages (those within the file's old size, not journaled yet)
// into the journal, which is started first if need be.
bool Pager::JournalOriginals(const std::vector<uint32_t>& pages, std::string& error)
{
    if (!m_journal) {
        m_journal = std::make_unique<JournaledWrite>(m_file, m_originalPageCount);
        if (!m_journal->Start(error)) {
            m_journal.reset();
            return false;
        }
    }
    Bytes original;
    for (uint32_t page : pages) {
        if (page > m_originalPageCount || m_journal->Kept(page))
            continue;
        if (!Original(page, original.data(), error) || !m_journal->Keep(page, original.data(), error))
            return false;
        m_originals.erase(page);
    }
    return true;
}

// Writes the changed pages (ascending) into the file, consecutive ones in one write.
bool Pager::WritePages(const std::vector<uint32_t>& pages, std::string& error)
{
    std::vector<uint8_t> run;
    for (size_t i = 0; i < pages.size();) {
        size_t count = 1;
        while (i + count < pages.size() && count < kRunPages && pages[i + count] == pages[i] + count)
            ++count;
        run.resize(count * kPageSize);
        for (size_t k = 0; k < count; ++k)
            std::memcpy(&run[k * kPageSize], m_frames.at(pages[i + k])->bytes.data(), kPageSize);
        if (!m_journal->Write(pages[i], run.data(), count, error))
            return false;
        i += count;
    }
    return true;
}

// The changed pages go into the file, their originals journaled and synced first, and
// stay in the cache as clean pages. A failure before the file changed leaves them in
// memory; one after it puts the file back and leaves the transaction only to roll back.
void Pager::Spill()
{
    if (m_dirty.size() <= m_capacity || !m_broken.empty())
        return;
    std::vector<uint32_t> pages;
    pages.reserve(m_dirty.size());
    for (const auto& [page, frame] : m_dirty)
        pages.push_back(page);
    std::string error;
    if (!JournalOriginals(pages, error) || !m_journal->Sync(error)) {
        if (m_journal && m_journal->Touched()) {
            m_journal->PutBack(error);
            m_broken = error;
            return;
        }
        // The file is as it was: the pages stay in memory, and the originals the journal
        // took are read from the file again when needed.
        m_journal.reset();
        return;
    }
    if (!WritePages(pages, error)) {
        m_journal->PutBack(error);
        m_broken = error;
        return;
    }
    // Pages just changed are the likeliest done with: they go first when the cache is full.
    for (uint32_t page : pages) {
        Frame& frame = *m_frames.at(page);
        MakeClean(page, frame, true);
        SetSpilled(page, true);
    }
    m_dirty.clear();
    m_pagesSpilled += pages.size();
    ++m_changes;  // clean pages may be evicted: nothing holds on to their bytes
    Evict();
}

bool Pager::Commit(std::string& error, const WriteFaults& faults)
{
    if (!m_inTransaction) {
        error = "cannot commit: no transaction is open";
        return false;
    }
    if (!m_broken.empty()) {
        error = m_broken;
        m_commitFailed = true;
        return false;
    }
    m_lastCommit = {};
    if (!m_journal) {
        Changes changes(*this);
        if (!changes.Empty() || m_pageCount != m_originalPageCount) {
            if (!WriteJournaled(m_file, m_originalPageCount, m_pageCount, changes, error, faults, &m_lastCommit)) {
                m_commitFailed = true;
                return false;
            }
        }
    } else {
        // The pages written early stand; what is left goes after them, through the same
        // journal, with the pages cut off from the end journaled too.
        std::vector<uint32_t> pages;
        for (const auto& [page, frame] : m_dirty)
            pages.push_back(page);
        std::vector<uint32_t> journaled = pages;
        for (uint32_t page = m_pageCount + 1; page <= m_originalPageCount; ++page)
            journaled.push_back(page);
        const bool written = JournalOriginals(journaled, error) && m_journal->Sync(error)
            && WritePages(pages, error) && m_journal->Finish(m_pageCount, error);
        if (!written) {
            if (m_journal->Touched())
                m_journal->PutBack(error);
            m_journal.reset();
            m_commitFailed = true;
            return false;
        }
        m_lastCommit = m_journal->Counts();
        m_journal.reset();
    }
    for (const auto& [page, frame] : m_dirty)
        MakeClean(page, *frame);
    m_originalPageCount = m_pageCount;
    EndTransaction();
    return true;
}

void Pager::Rollback()
{
    if (!m_inTransaction)
        return;
    if (m_commitFailed || m_spilledCount > 0 || !m_broken.empty()) {
        // The file may hold part of the transaction until its originals are back (a
        // failed put-back leaves its journal for the next reader to roll back).
        Forget();
        return;
    }
    for (const auto& [page, frame] : m_dirty) {
        const auto original = m_originals.find(page);
        if (original == m_originals.end()) {
            m_frames.erase(page);
            m_last = nullptr;
            continue;
        }
        frame->bytes = *original->second;
        frame->version = NewVersion();
        MakeClean(page, *frame);
    }
    m_pageCount = m_originalPageCount;
    ++m_changes;
    ++m_reshapes;
    EndTransaction();
}

void Pager::EndTransaction()
{
    m_journal.reset();
    m_dirty.clear();
    m_originals.clear();
    m_savepoints.clear();
    m_spilled.clear();
    m_spilledCount = 0;
    m_firstChange.clear();
    m_serial = 1;
    m_broken.clear();
    m_inTransaction = false;
    Evict();
}

void Pager::SetSpilled(uint32_t page, bool spilled)
{
    if (page >= m_spilled.size())
        m_spilled.resize(std::max<size_t>(page + 1, m_pageCount + 1));
    m_spilledCount += size_t(spilled) - size_t(m_spilled[page]);
    m_spilled[page] = spilled;
}

void Pager::SetFirstChange(uint32_t page, uint32_t serial)
{
    if (page >= m_firstChange.size())
        m_firstChange.resize(std::max<size_t>(page + 1, m_pageCount + 1));
    m_firstChange[page] = serial;
}

int Pager::Savepoint()
{
    if (!m_inTransaction)
        return 0;
    Spill();
    m_savepoints.emplace_back();
    m_savepoints.back().pageCount = m_pageCount;
    m_savepoints.back().serial = ++m_serial;
    return int(m_savepoints.size());
}

bool Pager::UndoSavepoint(SavedState& state, std::string& error)
{
    for (auto& [page, saved] : state.pages) {
        Frame* frame = page <= m_pageCount ? Load(page, error) : nullptr;
        if (!frame)
            return false;
        frame->version = NewVersion();
        frame->bytes = *saved;
        MakeDirty(page, *frame);
    }
    state.pages.clear();
    // The pages first changed since: their originals again.
    for (uint32_t page = 1; page < m_firstChange.size() && page <= state.pageCount; ++page) {
        if (m_firstChange[page] < state.serial)
            continue;
        m_firstChange[page] = 0;
        Frame* frame = Load(page, error);
        if (!frame || !Original(page, frame->bytes.data(), error))
            return false;
        frame->version = NewVersion();
        m_originals.erase(page);
        if (Spilled(page)) {
            // The file holds it changed: it stays a changed page, its bytes the original.
            m_firstChange[page] = 1;
            MakeDirty(page, *frame);
        } else if (frame->dirty) {
            m_dirty.erase(page);
            MakeClean(page, *frame);
        }
    }
    for (uint32_t page = state.pageCount + 1; page <= m_pageCount; ++page) {
        Drop(page);
        if (Spilled(page))
            SetSpilled(page, false);
        if (page < m_firstChange.size())
            m_firstChange[page] = 0;
    }
    m_pageCount = state.pageCount;
    return true;
}

void Pager::RollbackTo(int savepoint)
{
    if (savepoint < 1 || size_t(savepoint) > m_savepoints.size())
        return;
    std::string error;
    bool undone = true;
    while (undone && m_savepoints.size() > size_t(savepoint)) {
        undone = UndoSavepoint(m_savepoints.back(), error);
        m_savepoints.pop_back();
    }
    if (!undone || !UndoSavepoint(m_savepoints.back(), error))
        m_broken = error.empty() ? "disk I/O error: a change could not be undone" : error;
    ++m_changes;
    ++m_reshapes;
    Evict();
}

void Pager::Release(int savepoint)
{
    if (savepoint < 1 || size_t(savepoint) > m_savepoints.size())
        return;
    while (m_savepoints.size() >= size_t(savepoint)) {
        SavedState inner = std::move(m_savepoints.back());
        m_savepoints.pop_back();
        if (m_savepoints.empty())
            continue;
        // The pages first changed under the inner one now count as first changed under
        // the outer one, whose serial is lower; the bytes the inner one kept of the others
        // are the outer one's, where it had none of its own and they were changed before it.
        SavedState& outer = m_savepoints.back();
        for (auto& [page, saved] : inner.pages)
            if (page <= outer.pageCount && FirstChange(page) < outer.serial)
                outer.pages.emplace(page, std::move(saved));  // an older state already there wins
    }
}

} // namespace v2
