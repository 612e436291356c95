// The journaled write shared by every save: originals journaled and synced first, then the pages
// in place (see journaled_write.h).
#include "db/v2/pages/journaled_write.h"

#include "db/v2/pages/format.h"
#include "db/v2/pages/journal_rollback.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace v2 {

namespace {

// Bounds the memory for records waiting to be written and for those read back in a restore, and
// the length of one write to the database.
constexpr size_t kChunkPages = 256;  // pages journaled, written or restored at a time
// The first four bytes of a record hold the page number; the page's checksum follows its content.
constexpr size_t kRecordDataOffset = 4;
constexpr size_t kCountOffset = 8;  // nRec in the journal header

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// What a failing test hook reports: the words of a real I/O error.
std::string InjectedError(const std::string& what)
{
    // errno is set first because ErrnoText takes its wording from it, so an injected failure reads
    // like a real one.
    errno = EIO;
    return ErrnoText(what);
}

// Journal integers are big-endian whatever the database's own byte order, as playback expects of
// every format but the first.
void PutBig32(uint8_t* p, uint32_t value)
{
    Put32(p, value, ByteOrder::Big);
}

// One pwrite may take only part of the buffer, so the loop moves pointer, offset and remaining
// length on together until nothing is left. An interrupted call is simply repeated.
bool WriteAll(int fd, uint64_t offset, const void* buffer, size_t length)
{
    const char* in = static_cast<const char*>(buffer);
    while (length > 0) {
        const ssize_t put = pwrite(fd, in, length, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too; otherwise the loop could spin without progress.
        if (put <= 0)
            return false;
        in += put;
        offset += uint64_t(put);
        length -= size_t(put);
    }
    return true;
}

// Succeeds only when the full length was read: reaching the end of the file early is a failure, so
// a caller never uses a half-filled buffer.
bool ReadAll(int fd, uint64_t offset, void* buffer, size_t length)
{
    char* out = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(fd, out, length, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += uint64_t(got);
        length -= size_t(got);
    }
    return true;
}

// "/data/x-journal" gives "/data", "/x-journal" gives "/", and a bare "x-journal" gives ".", so
// the result can be opened as a folder in each case.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Each record's checksum is this start plus its page number, so leftover bytes of a journal that
// began with another start do not pass playback's check.
uint32_t RandomChecksumStart()
{
    std::random_device random;
    return uint32_t(random());
}

} // namespace

// Touches nothing on disk. The calls must come in this order: Start, Keep for each page to be
// changed or cut off, Sync, Write, then Finish; PutBack replaces the rest once a step after Keep
// fails.
JournaledWrite::JournaledWrite(DatabaseFile& file, uint32_t oldPageCount, const WriteFaults& faults)
    : m_file(file), m_oldPages(oldPageCount), m_faults(faults), m_journalPath(JournalPath(file.Path())),
      m_checksumStart(RandomChecksumStart()), m_filePages(oldPageCount)
{
}

// A write abandoned before the database was touched takes its journal with it. Once pages may have
// changed, the journal must outlive this object, since it alone can bring the old content back.
JournaledWrite::~JournaledWrite()
{
    if (!m_done && !m_touched)
        DiscardJournal();
    if (m_journal >= 0)
        close(m_journal);
}

// Records are numbered from 0 here and lie end to end after the header.
uint64_t JournaledWrite::RecordOffset(size_t record) const
{
    return kJournalHeaderSize + uint64_t(record) * kJournalRecordSize;
}

bool JournaledWrite::Start(std::string& error)
{
    if (m_file.Held() != DatabaseFile::Lock::Write) {
        error = "cannot write the database: it is not locked for writing";
        return false;
    }
    const int64_t originalSize = m_file.Size();
    if (originalSize < 0) {
        error = ErrnoText("disk I/O error");
        return false;
    }
    // The division drops a partial last page: a file of 3 pages and 100 bytes counts as 3, and
    // those 100 bytes go into m_tail below.
    if (uint64_t(originalSize) / kPageSize != m_oldPages) {
        error = "cannot write the database: another program changed the file since it was read";
        return false;
    }
    // Bytes after the last whole page mean nothing, but a failed write keeps them too.
    m_tail.resize(size_t(originalSize) % kPageSize);
    // Read now because the tail is in no journal record; RestoreFromJournal writes it back from
    // memory.
    return m_tail.empty() || m_file.ReadAt(uint64_t(m_oldPages) * kPageSize, m_tail.data(), m_tail.size(), error);
}

// Collects the record of one original page; full batches go to the journal at once.
bool JournaledWrite::Keep(uint32_t page, const uint8_t* original, std::string& error)
{
    // The engine misreads every record after one beyond the old end: never write one.
    if (page == 0 || page > m_oldPages) {
        error = "cannot write the database: page " + std::to_string(page) + " is not in the file to journal";
        return false;
    }
    // The first original kept wins: a second call for the same page must not replace it with
    // content that has changed since.
    if (Kept(page))
        return true;
    m_recordOf.resize(size_t(m_oldPages) + 1);
    // Stored as the record's number plus one, so that 0, which resize fills in, means the page has
    // no record. The first page kept gets 1.
    m_recordOf[page] = uint32_t(m_recordCount + 1);
    const size_t at = m_records.size();
    m_records.resize(at + kJournalRecordSize);
    PutBig32(&m_records[at], page);
    std::memcpy(&m_records[at + kRecordDataOffset], original, kPageSize);
    // The sum may wrap around at 32 bits; playback adds the same way, so the two still match.
    PutBig32(&m_records[at + kRecordDataOffset + kPageSize], m_checksumStart + page);
    ++m_recordCount;
    return m_records.size() < kChunkPages * kJournalRecordSize || FlushRecords(error);
}

// Fetches an original from wherever its record is now: still in the batch in memory, or already in
// the journal.
bool JournaledWrite::Original(uint32_t page, uint8_t* bytes, std::string& error)
{
    if (!Kept(page)) {
        error = "internal error: page " + std::to_string(page) + " has no original in the journal";
        return false;
    }
    const size_t record = m_recordOf[page] - 1;
    if (record >= m_flushedCount) {
        // m_records starts at record m_flushedCount: with 256 records flushed, record 258 is the
        // third in the batch, at index 2.
        std::memcpy(bytes, &m_records[(record - m_flushedCount) * kJournalRecordSize + kRecordDataOffset], kPageSize);
        return true;
    }
    if (!ReadAll(m_journal, RecordOffset(record) + kRecordDataOffset, bytes, kPageSize)) {
        error = ErrnoText("disk I/O error reading the journal");
        return false;
    }
    return true;
}

// Writes the batch right behind the records already flushed, but neither syncs it nor updates the
// count in the header, so a rollback would not yet use these records.
bool JournaledWrite::FlushRecords(std::string& error)
{
    if (m_records.empty())
        return true;
    if (!OpenJournal(error) || !WriteJournal(RecordOffset(m_flushedCount), m_records.data(), m_records.size(), error))
        return false;
    // Moved on only after the write succeeded; Original and the next batch's offset depend on it.
    m_flushedCount = m_recordCount;
    m_records.clear();
    return true;
}

// Created only when something changes; the exclusive create keeps a journal that
// is already there (an unfinished write to roll back) from being overwritten.
bool JournaledWrite::OpenJournal(std::string& error)
{
    if (m_journal >= 0)
        return true;
    m_journal = open(m_journalPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_journal < 0) {
        error = errno == EEXIST
            ? "cannot write the database: the journal of an unfinished write is in the way: " + m_journalPath
            : ErrnoText("cannot create the journal " + m_journalPath);
        return false;
    }
    // Set before the header is written, so that a failure there still removes the file.
    // DiscardJournal deletes only a journal this object created, never one found in the way.
    m_journalCreated = true;
    // The record count stays 0 until every record is on disk.
    uint8_t header[kJournalHeaderSize] = {};
    std::memcpy(header, kJournalMagic3, sizeof kJournalMagic3);
    PutBig32(header + 12, m_checksumStart);
    PutBig32(header + 16, m_oldPages);
    return WriteJournal(0, header, sizeof header, error);
}

bool JournaledWrite::WriteJournal(uint64_t offset, const void* bytes, size_t length, std::string& error)
{
    if (m_faults.failJournalWrite) {
        error = InjectedError("disk I/O error writing the journal");
        return false;
    }
    if (!WriteAll(m_journal, offset, bytes, length)) {
        error = ErrnoText("disk I/O error writing the journal");
        return false;
    }
    m_counts.bytesJournaled += length;
    return true;
}

bool JournaledWrite::SyncJournal(std::string& error)
{
    if (SyncFails()) {
        error = InjectedError("disk I/O error syncing the journal");
        return false;
    }
    if (fsync(m_journal) != 0) {
        error = ErrnoText("disk I/O error syncing the journal");
        return false;
    }
    return true;
}

// Records first, then their count, each synced: a journal whose count is on disk
// never has a torn record, so a rollback never writes garbage over a good page.
bool JournaledWrite::Sync(std::string& error)
{
    // The journal is opened even with no records, as when the file only grows: its header holds
    // the old page count, which lets a rollback cut off the added pages.
    if (!FlushRecords(error) || !OpenJournal(error))
        return false;
    // The folder check matters with no records: both counts are then 0 from the start, yet the
    // header and the journal's name still have to reach the disk.
    if (m_syncedCount == m_recordCount && m_folderSynced)
        return true;
    if (!SyncJournal(error))
        return false;
    uint8_t count[4];
    PutBig32(count, uint32_t(m_recordCount));
    if (!WriteJournal(kCountOffset, count, sizeof count, error) || !SyncJournal(error))
        return false;
    // Write goes by this count: a page is writable only when its record is covered by a count
    // already on disk.
    m_syncedCount = m_recordCount;
    if (m_folderSynced)
        return true;
    // The journal's name must be on disk too before the database changes.
    const std::string folder = FolderOf(m_journalPath);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_folderSynced = fd >= 0 && !SyncFails() && fsync(fd) == 0;
    if (!m_folderSynced)
        error = ErrnoText("disk I/O error syncing the folder " + folder);
    if (fd >= 0)
        close(fd);
    return m_folderSynced;
}

// Writes count consecutive pages from first. The whole run is checked before any byte goes out.
// Pages past the old end need no original, since a rollback removes them by truncating.
bool JournaledWrite::Write(uint32_t first, const uint8_t* bytes, size_t count, std::string& error)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t page = first + uint32_t(i);
        // With 3 records synced, the page of the third may be written, while one whose record is
        // the fourth is refused until the next Sync.
        if (page == 0 || (page <= m_oldPages && (!Kept(page) || m_recordOf[page] > m_syncedCount))) {
            error = "internal error: page " + std::to_string(page) + " would be written before its original is safe";
            return false;
        }
    }
    size_t writable = count;
    const size_t failAt = size_t(std::max(m_faults.failPageWrite, 0));
    // The hook counts pages across calls, from 1, and 0 turns it off. With failPageWrite 5, 3
    // pages written and a run of 4, one page still goes out and the next fails.
    const bool fails = failAt > m_pagesWritten && failAt <= m_pagesWritten + count;
    if (fails)
        writable = failAt - m_pagesWritten - 1;
    // Set before the write, because a write that fails may already have changed part of the file
    // and must be put back.
    m_touched = true;
    if (writable > 0 && !m_file.WriteAt(uint64_t(first - 1) * kPageSize, bytes, writable * kPageSize, error))
        return false;
    m_pagesWritten += writable;
    m_counts.bytesWritten += writable * kPageSize;
    if (fails) {
        error = InjectedError("disk I/O error");
        return false;
    }
    // Tracks how far the file reaches, so that Finish can tell whether it must be cut.
    m_filePages = std::max<uint32_t>(m_filePages, first + uint32_t(count) - 1);
    return true;
}

bool JournaledWrite::SyncDatabase(std::string& error)
{
    if (SyncFails()) {
        error = InjectedError("disk I/O error");
        return false;
    }
    return m_file.Sync(error);
}

// Makes the write permanent. Deleting the journal is the commit, so the shortened, fully written
// database must be synced before that; each failure on the way puts the old content back.
bool JournaledWrite::Finish(uint32_t newPageCount, std::string& error)
{
    // Going from 10 pages to 7 truncates; going from 10 to 12 does not, as Write has already
    // raised m_filePages to 12.
    if (newPageCount < m_filePages) {
        m_touched = true;
        if (!m_file.Truncate(uint64_t(newPageCount) * kPageSize, error)) {
            PutBack(error);
            return false;
        }
        m_filePages = newPageCount;
    }
    if (!m_touched) {
        DiscardJournal();
        m_done = true;
        return true;
    }
    if (!SyncDatabase(error)) {
        PutBack(error);
        return false;
    }
    // RestoreFromJournal opens the journal again by its path if the deletion below fails.
    close(m_journal);
    m_journal = -1;
    if (unlink(m_journalPath.c_str()) != 0) {
        // A journal left behind would undo this write at the next open: undo it now.
        error = ErrnoText("cannot delete the journal " + m_journalPath);
        PutBack(error);
        return false;
    }
    m_done = true;
    return true;
}

// Before the database was touched: the journal only goes. Were it left, playing it
// back would just write the same pages again.
void JournaledWrite::DiscardJournal()
{
    if (m_journal >= 0)
        close(m_journal);
    m_journal = -1;
    if (m_journalCreated)
        unlink(m_journalPath.c_str());
    m_journalCreated = false;
}

// error comes in holding the reason for the failure and is only added to, so the first cause stays
// visible.
void JournaledWrite::PutBack(std::string& error)
{
    // Set even when the restore fails, leaving the destructor nothing to decide.
    m_done = true;
    if (!m_touched) {
        DiscardJournal();
        return;
    }
    std::string restoreError;
    // The restore ends with a sync of the database, so the journal goes only after the old content
    // is on disk.
    if (RestoreFromJournal(restoreError)) {
        DiscardJournal();
        m_touched = false;
        return;
    }
    error += "; the previous content could not be put back at once (" + restoreError
        + "), its journal is kept to be rolled back when the file is next opened";
}

// Every record written into the journal goes back: a page whose record was not yet
// synced was not written either, and its original is what the file holds anyway.
bool JournaledWrite::RestoreFromJournal(std::string& error)
{
    if (m_faults.failRestore) {
        error = InjectedError("disk I/O error");
        return false;
    }
    if (m_journal < 0)
        m_journal = open(m_journalPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_journal < 0) {
        error = ErrnoText("cannot open the journal " + m_journalPath);
        return false;
    }
    std::vector<uint8_t> records(kChunkPages * kJournalRecordSize);
    // 600 flushed records are read back as 256, 256 and 88.
    for (size_t first = 0; first < m_flushedCount; first += kChunkPages) {
        const size_t count = std::min(kChunkPages, m_flushedCount - first);
        if (!ReadAll(m_journal, RecordOffset(first), records.data(), count * kJournalRecordSize)) {
            error = ErrnoText("disk I/O error reading the journal");
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* record = &records[i * kJournalRecordSize];
            const uint32_t page = Get32(record, ByteOrder::Big);
            // The page number is at least 1, because Keep refuses 0, so the subtraction cannot
            // wrap.
            if (!m_file.WriteAt(uint64_t(page - 1) * kPageSize, record + kRecordDataOffset, kPageSize, error))
                return false;
        }
    }
    // Cuts off pages added past the old end, then puts the partial last page back behind the whole
    // ones.
    const uint64_t end = uint64_t(m_oldPages) * kPageSize;
    return m_file.Truncate(end, error) && (m_tail.empty() || m_file.WriteAt(end, m_tail.data(), m_tail.size(), error))
        && m_file.Sync(error);
}

bool WriteJournaled(DatabaseFile& file, uint32_t oldPageCount, uint32_t newPageCount, PageChanges& changes,
                    std::string& error, const WriteFaults& faults, WriteCounts* counts)
{
    // Cleared first, so a return before Finish reports zeros rather than a caller's old numbers.
    if (counts)
        *counts = {};
    if (newPageCount == 0 || newPageCount > kMaxPageNumber) {
        error = "cannot write the database: the new content is not a whole number of pages";
        return false;
    }
    JournaledWrite write(file, oldPageCount, faults);
    // When this step fails, or nothing turns out to have changed, the return needs no PutBack: the
    // database is untouched and the destructor removes a journal already begun.
    const bool kept = write.Start(error)
        && changes.ForEachOriginal(
            [&write](uint32_t page, const uint8_t* original, std::string& why) { return write.Keep(page, original, why); },
            error);
    if (!kept)
        return false;
    const std::vector<uint32_t> pages = changes.PagesToWrite();
    if (pages.empty() && newPageCount == oldPageCount)
        return true;
    // Every original must be on disk before the first page is overwritten; Write refuses a page
    // otherwise.
    if (!write.Sync(error)) {
        write.PutBack(error);
        return false;
    }
    // Runs of consecutive pages go out in one write each; pages that do not lie side by
    // side in memory are gathered first.
    std::vector<uint8_t> gathered;
    for (size_t i = 0; i < pages.size();) {
        const uint8_t* first = changes.NewContent(pages[i]);
        bool adjacent = true;
        size_t run = 1;
        // Pages 4, 5, 6 and 9 go out as a run of 3 and a run of 1.
        while (i + run < pages.size() && run < kChunkPages && pages[i + run] == pages[i] + run) {
            // Compares addresses, not content: when each page lies directly behind the one before,
            // as in a whole image, the run is written from where it is without copying.
            adjacent = adjacent && changes.NewContent(pages[i + run]) == first + run * kPageSize;
            ++run;
        }
        if (!adjacent) {
            gathered.resize(run * kPageSize);
            for (size_t k = 0; k < run; ++k)
                std::memcpy(&gathered[k * kPageSize], changes.NewContent(pages[i + k]), kPageSize);
            first = gathered.data();
        }
        if (!write.Write(pages[i], first, run, error)) {
            write.PutBack(error);
            return false;
        }
        i += run;
    }
    const bool finished = write.Finish(newPageCount, error);
    if (counts)
        *counts = write.Counts();
    return finished;
}

} // namespace v2
