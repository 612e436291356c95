// The page cache and its transactions and savepoints (see pager.h).
#include "db/v2/pages/pager.h"

#include "db/v2/pages/header.h"

#include "db/v2/pages/format.h"

#include <algorithm>
#include <cstring>

namespace v2 {

// The transaction's pages for the journaled write: those that differ from their
// originals, or are new.
class Pager::Changes : public PageChanges {
public:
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
        for (uint32_t page : m_writes) {
            const auto original = m_pager.m_originals.find(page);
            if (original != m_pager.m_originals.end() && !keep(page, original->second->data(), error))
                return false;
        }
        return true;
    }

    std::vector<uint32_t> PagesToWrite() override { return m_writes; }

    const uint8_t* NewContent(uint32_t page) override { return m_pager.m_dirty.at(page)->bytes.data(); }

private:
    Pager& m_pager;
    std::vector<uint32_t> m_writes;  // ascending, as m_dirty is
};

Pager::Pager(DatabaseFile& file, size_t capacity) : m_file(file), m_capacity(std::max<size_t>(capacity, 1))
{
}

void Pager::Forget()
{
    m_frames.clear();
    m_clean.clear();
    m_dirty.clear();
    m_originals.clear();
    m_savepoints.clear();
    m_inTransaction = false;
    m_commitFailed = false;
    m_open = false;
    m_pageCount = 0;
    m_order = ByteOrder::Little;
    ++m_changes;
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

Pager::Frame* Pager::Load(uint32_t page, std::string& error)
{
    const auto found = m_frames.find(page);
    if (found != m_frames.end()) {
        Frame& frame = *found->second;
        if (!frame.dirty)
            m_clean.splice(m_clean.begin(), m_clean, frame.age);
        return &frame;
    }
    auto frame = std::make_unique<Frame>();
    if (!m_file.ReadAt(uint64_t(page - 1) * kPageSize, frame->bytes.data(), kPageSize, error))
        return nullptr;
    ++m_pagesRead;
    Frame* loaded = frame.get();
    m_frames.emplace(page, std::move(frame));
    MakeClean(page, *loaded);
    Evict();
    return loaded;
}

void Pager::MakeClean(uint32_t page, Frame& frame)
{
    frame.dirty = false;
    m_clean.push_front(page);
    frame.age = m_clean.begin();
}

void Pager::Evict()
{
    while (m_clean.size() > m_capacity) {
        m_frames.erase(m_clean.back());
        m_clean.pop_back();
    }
}

const uint8_t* Pager::Read(uint32_t page, std::string& error)
{
    if (!EnsureOpen(error))
        return nullptr;
    if (page == 0 || page > m_pageCount) {
        error = Malformed("page " + std::to_string(page) + " is not in the file of " + std::to_string(m_pageCount)
                          + " pages");
        return nullptr;
    }
    const Frame* frame = Load(page, error);
    return frame ? frame->bytes.data() : nullptr;
}

uint8_t* Pager::Write(uint32_t page, std::string& error)
{
    if (!m_inTransaction) {
        error = "cannot change the database outside a transaction";
        return nullptr;
    }
    if (!EnsureOpen(error) || (m_pageCount == 0 && !CreateFirstPages(error)) || !Read(page, error))
        return nullptr;
    Frame& frame = *m_frames.at(page);
    SavedState* savepoint = m_savepoints.empty() ? nullptr : &m_savepoints.back();
    const bool saves = savepoint && page <= savepoint->pageCount && !savepoint->pages.count(page);
    if (!frame.dirty) {
        if (saves)
            savepoint->pages.emplace(page, nullptr);
        if (page <= m_originalPageCount)
            m_originals.emplace(page, std::make_unique<Bytes>(frame.bytes));
        m_clean.erase(frame.age);
        frame.dirty = true;
        m_dirty.emplace(page, &frame);
    } else if (saves) {
        savepoint->pages.emplace(page, std::make_unique<Bytes>(frame.bytes));
    }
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
    return EnsureOpen(error) && (m_pageCount > 0 || CreateFirstPages(error)) && AddPage(page, error);
}

bool Pager::AddPage(uint32_t& page, std::string& error)
{
    if (m_pageCount >= kMaxPageNumber) {
        error = "database or disk is full: the file has the most pages the format allows";
        return false;
    }
    page = ++m_pageCount;
    auto frame = std::make_unique<Frame>();
    frame->bytes.fill(0);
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
    m_inTransaction = true;
    m_commitFailed = false;
    m_originalPageCount = m_pageCount;
}

bool Pager::Commit(std::string& error, const WriteFaults& faults)
{
    if (!m_inTransaction) {
        error = "cannot commit: no transaction is open";
        return false;
    }
    m_lastCommit = {};
    Changes changes(*this);
    if (!changes.Empty() || m_pageCount != m_originalPageCount) {
        if (!WriteJournaled(m_file, m_originalPageCount, m_pageCount, changes, error, faults, &m_lastCommit)) {
            m_commitFailed = true;
            return false;
        }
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
    if (m_commitFailed) {
        // The file may hold part of the commit until its journal is rolled back.
        Forget();
        return;
    }
    for (const auto& [page, frame] : m_dirty) {
        const auto original = m_originals.find(page);
        if (original == m_originals.end()) {
            m_frames.erase(page);
            continue;
        }
        frame->bytes = *original->second;
        MakeClean(page, *frame);
    }
    m_pageCount = m_originalPageCount;
    ++m_changes;
    EndTransaction();
}

void Pager::EndTransaction()
{
    m_dirty.clear();
    m_originals.clear();
    m_savepoints.clear();
    m_inTransaction = false;
    Evict();
}

int Pager::Savepoint()
{
    if (!m_inTransaction)
        return 0;
    m_savepoints.emplace_back();
    m_savepoints.back().pageCount = m_pageCount;
    return int(m_savepoints.size());
}

void Pager::UndoSavepoint(SavedState& state)
{
    for (auto& [page, saved] : state.pages) {
        const auto dirty = m_dirty.find(page);
        Frame& frame = *dirty->second;
        if (saved) {
            frame.bytes = *saved;
            continue;
        }
        const auto original = m_originals.find(page);
        frame.bytes = *original->second;
        m_originals.erase(original);
        m_dirty.erase(dirty);
        MakeClean(page, frame);
    }
    state.pages.clear();
    for (auto added = m_dirty.upper_bound(state.pageCount); added != m_dirty.end();) {
        m_frames.erase(added->first);
        added = m_dirty.erase(added);
    }
    m_pageCount = state.pageCount;
}

void Pager::RollbackTo(int savepoint)
{
    if (savepoint < 1 || size_t(savepoint) > m_savepoints.size())
        return;
    while (m_savepoints.size() > size_t(savepoint)) {
        UndoSavepoint(m_savepoints.back());
        m_savepoints.pop_back();
    }
    UndoSavepoint(m_savepoints.back());
    ++m_changes;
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
        SavedState& outer = m_savepoints.back();
        for (auto& [page, saved] : inner.pages)
            if (page <= outer.pageCount)
                outer.pages.emplace(page, std::move(saved));  // an older state already there wins
    }
}

} // namespace v2
