// Playing back a hot journal a writer left, so the file holds its last committed content (see
// journal_rollback.h).
#include "db/v2/pages/journal_rollback.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/v2/pages/format.h"

namespace v2 {

namespace {

std::string NotRegularJournal(const std::string& path)
{
    return "the journal " + path + " is not a regular file; the database is not read while it is there";
}

constexpr size_t kOldHeaderSize = 12;              // formats 1 and 2: magic and original size
constexpr size_t kOldRecordSize = 4 + kPageSize;   // no checksum

// Opened without waiting: a FIFO at the journal's path would block an ordinary open
// until some other program wrote to it.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool& exists, std::string& error)
{
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        exists = errno != ENOENT;
        if (exists)
            error = errno == ELOOP ? NotRegularJournal(path) : "unable to open the journal " + path + ": " + std::strerror(errno);
        return !exists;
    }
    exists = true;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = NotRegularJournal(path);
        close(fd);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "unable to read the journal " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    close(fd);
    return true;
}

// Only format 1 stores its integers in the byte order of the machine; take the
// database's own order, which is that of the machine that made it.
ByteOrder OrderOfMagic(const uint8_t* magic)
{
    return Get32(magic, ByteOrder::Big) == kMagic ? ByteOrder::Big : ByteOrder::Little;
}

const uint8_t* Bytes(const std::string& text, size_t offset)
{
    return reinterpret_cast<const uint8_t*>(text.data()) + offset;
}

// Where a journal's pages go back to: the file itself, or its bytes in memory.
class PlaybackTarget {
public:
    virtual ~PlaybackTarget() = default;
    virtual ByteOrder DatabaseOrder() const = 0;
    virtual bool Truncate(uint64_t length, std::string& error) = 0;
    virtual bool WritePage(uint32_t page, const char* bytes, std::string& error) = 0;
};

class FileTarget : public PlaybackTarget {
public:
    explicit FileTarget(DatabaseFile& file) : m_file(file) {}
    ByteOrder DatabaseOrder() const override
    {
        uint8_t magic[4];
        std::string ignored;
        return m_file.ReadAt(kMagicOffset, magic, sizeof magic, ignored) ? OrderOfMagic(magic) : ByteOrder::Little;
    }
    bool Truncate(uint64_t length, std::string& error) override { return m_file.Truncate(length, error); }
    bool WritePage(uint32_t page, const char* bytes, std::string& error) override
    {
        return m_file.WriteAt(uint64_t(page - 1) * kPageSize, bytes, kPageSize, error);
    }

private:
    DatabaseFile& m_file;
};

// A truncation that grows the bytes pads them with zeros, as it does a file.
class MemoryTarget : public PlaybackTarget {
public:
    explicit MemoryTarget(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    ByteOrder DatabaseOrder() const override
    {
        return m_bytes.size() >= kMagicOffset + 4 ? OrderOfMagic(&m_bytes[kMagicOffset]) : ByteOrder::Little;
    }
    bool Truncate(uint64_t length, std::string&) override
    {
        m_bytes.resize(size_t(length));
        return true;
    }
    bool WritePage(uint32_t page, const char* bytes, std::string&) override
    {
        const size_t offset = size_t(page - 1) * kPageSize;
        if (m_bytes.size() < offset + kPageSize)
            m_bytes.resize(offset + kPageSize);
        std::memcpy(&m_bytes[offset], bytes, kPageSize);
        return true;
    }

private:
    std::vector<uint8_t>& m_bytes;
};

Playback PlayBack(PlaybackTarget& target, const std::string& databasePath, const std::string& journal,
                  std::string& error)
{
    if (journal.size() < kOldHeaderSize)
        return Playback::Done;  // too short to hold anything: ignored
    int format = 0;
    if (std::memcmp(journal.data(), kJournalMagic3, 8) == 0)
        format = 3;
    else if (std::memcmp(journal.data(), kJournalMagic2, 8) == 0)
        format = 2;
    else if (std::memcmp(journal.data(), kJournalMagic1, 8) == 0)
        format = 1;
    else {
        error = Malformed("the journal " + JournalPath(databasePath) + " has an unknown header");
        return Playback::BadHeader;
    }
    if (format == 3 && journal.size() < kJournalHeaderSize)
        return Playback::Done;

    const ByteOrder order = format == 1 ? target.DatabaseOrder() : ByteOrder::Big;
    size_t offset;
    uint64_t records;
    uint32_t originalPages;
    uint32_t checksumBase = 0;
    const size_t recordSize = format == 3 ? kJournalRecordSize : kOldRecordSize;
    if (format == 3) {
        records = Get32(Bytes(journal, 8), ByteOrder::Big);
        checksumBase = Get32(Bytes(journal, 12), ByteOrder::Big);
        originalPages = Get32(Bytes(journal, 16), ByteOrder::Big);
        offset = kJournalHeaderSize;
        if (records == 0xFFFFFFFFu)
            records = (journal.size() - offset) / recordSize;
    } else {
        originalPages = Get32(Bytes(journal, 8), order);
        offset = kOldHeaderSize;
        records = (journal.size() - offset) / recordSize;
    }

    if (!target.Truncate(uint64_t(originalPages) * kPageSize, error))
        return Playback::Failed;
    for (uint64_t i = 0; i < records; ++i) {
        if (offset + 4 + kPageSize > journal.size())
            break;
        const uint32_t page = Get32(Bytes(journal, offset), order);
        if (page == 0)
            break;
        if (page > originalPages) {
            // The engine skips such a record without reading its checksum, so the
            // records after it are read four bytes early (and normally fail).
            offset += 4 + kPageSize;
            continue;
        }
        if (format == 3) {
            if (offset + kJournalRecordSize > journal.size())
                break;
            if (Get32(Bytes(journal, offset + 4 + kPageSize), ByteOrder::Big) != checksumBase + page)
                break;
        }
        if (!target.WritePage(page, journal.data() + offset + 4, error))
            return Playback::Failed;
        offset += recordSize;
    }
    return Playback::Done;
}

} // namespace

std::string JournalPath(const std::string& databasePath)
{
    return databasePath + "-journal";
}

bool ReadJournal(const std::string& databasePath, std::string& journal, bool& exists, std::string& error)
{
    return ReadWholeFile(JournalPath(databasePath), journal, exists, error);
}

Playback PlayBackJournal(DatabaseFile& file, const std::string& journal, std::string& error)
{
    FileTarget target(file);
    const Playback playback = PlayBack(target, file.Path(), journal, error);
    return playback != Playback::Done || file.Sync(error) ? playback : Playback::Failed;
}

Playback PlayBackJournal(std::vector<uint8_t>& bytes, const std::string& databasePath, const std::string& journal,
                         std::string& error)
{
    MemoryTarget target(bytes);
    return PlayBack(target, databasePath, journal, error);
}

bool RollBackHotJournal(DatabaseFile& file, std::string& error)
{
    const std::string path = JournalPath(file.Path());
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return true;
    if (!S_ISREG(info.st_mode)) {
        error = NotRegularJournal(path);
        return false;
    }
    if (!file.IsWritable()) {
        error = "the file holds an unfinished change by another program (its journal " + path
              + " is left over), which can only be undone with permission to write the file";
        return false;
    }
    const bool wasWriting = file.Held() == DatabaseFile::Lock::Write;
    if (!file.LockWrite(error))
        return false;
    std::string journal;
    bool exists = false;
    Playback playback = Playback::Done;
    if (!ReadWholeFile(path, journal, exists, error))
        playback = Playback::Failed;
    else if (exists)
        playback = PlayBackJournal(file, journal, error);
    // Deleted after a bad header too, as the engine does; but kept when the file could
    // not be written, so that a later try can still roll it back.
    bool ok = playback == Playback::Done;
    if (playback != Playback::Failed && unlink(path.c_str()) != 0 && errno != ENOENT && ok) {
        error = "unable to delete the journal " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!wasWriting)
        file.TryLock(DatabaseFile::Lock::Read);  // a downgrade, which cannot fail
    return ok;
}

} // namespace v2
