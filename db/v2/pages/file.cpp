// The open database file: reads, writes, stamps and the 2.8 engine's locks, taken with waits (see
// file.h).
#include "db/v2/pages/file.h"

#include "db/v2/pages/format.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace v2 {

namespace {

// Tries over and over, the pauses between them doubling from 1 ms up to 50 ms, until
// the timeout; the clock is monotonic.
template <typename Try>
bool Retry(int timeout, Try attempt)
{
    // The deadline is fixed once, so the time spent inside attempts counts against the timeout as
    // well as the pauses. With no success the pauses run 1, 2, 4, 8, 16, 32 ms and then 50 ms
    // each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (attempt())
            return true;
        const auto now = std::chrono::steady_clock::now();
        // The clock is looked at only after an attempt, so even a timeout of 0 gives one try. The
        // pause is cut to the time remaining, which puts the last try at about the deadline
        // instead of up to 50 ms past it.
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// F_SETLK returns at once on a conflict, so the waiting is left to Retry. A start of 0 with a
// length of 0 covers the file to its end however far it grows, so pages appended later are under
// the lock too.
bool SetLock(int fd, short type)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

// Reads errno, so it has to be called directly after the call that failed, before anything else
// can change it.
std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

const char kLockedMessage[] = "database is locked: another program holds the file";

bool FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

DatabaseFile::~DatabaseFile()
{
    Close();
}

// Whatever was open before is closed first, and its lock goes with it. O_CREAT is not passed, so a
// missing path is an error and no file is made.
bool DatabaseFile::Open(const std::string& path, std::string& error, bool readOnly)
{
    Close();
    m_path = path;
    m_fd = readOnly ? -1 : open(path.c_str(), O_RDWR | O_CLOEXEC);
    m_writable = m_fd >= 0;
    // Only a refusal of write access leads to a second, read-only try; another error, such as a
    // missing file, fails at once. m_writable was set from the first open and stays false here,
    // which is what later turns write locks away.
    if (m_fd < 0 && (readOnly || errno == EACCES || errno == EROFS || errno == EPERM))
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        error = "unable to open database: " + path;
        return false;
    }
    return true;
}

// Closing the descriptor makes the system drop the lock, so m_lock is simply reset to match.
// Calling it again does nothing more, since m_fd is then -1.
void DatabaseFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_writable = false;
    m_lock = Lock::None;
}

// m_lock changes only when the system grants the request. A failed upgrade from read to write
// therefore leaves the read lock held and still recorded.
bool DatabaseFile::TryLock(Lock lock)
{
    if (lock == Lock::None) {
        Unlock();
        return true;
    }
    // A read-only descriptor cannot hold a write lock; it can read under a read lock.
    const short type = lock == Lock::Write ? F_WRLCK : F_RDLCK;
    if (m_fd < 0 || (lock == Lock::Write && !m_writable) || !SetLock(m_fd, type))
        return false;
    m_lock = lock;
    return true;
}

bool DatabaseFile::Acquire(Lock lock, std::string& error)
{
    // A held write lock also serves a request to read. Passing that request on to TryLock would
    // replace the write lock with a read lock, because a process has one lock type per byte range.
    if (m_lock == lock || (lock == Lock::Read && m_lock == Lock::Write))
        return true;
    if (lock == Lock::Write && !m_writable) {
        error = "attempt to write a readonly database";
        return false;
    }
    if (Retry(m_timeout, [&] { return TryLock(lock); }))
        return true;
    error = kLockedMessage;
    return false;
}

// Because the read lock may be let go between tries, another program can write the file before
// this returns true. Whatever the caller read earlier under its read lock has to be checked
// against the file again.
bool DatabaseFile::LockWriteTakingTurns(std::string& error)
{
    if (m_lock == Lock::Write)
        return true;
    if (!m_writable) {
        error = "attempt to write a readonly database";
        return false;
    }
    const bool locked = Retry(m_timeout, [&] {
        // The write lock is asked for only on top of a read lock, either the one held on entry or
        // one taken in this try. If either step fails, the Unlock below makes the next try start
        // from no lock.
        if ((m_lock == Lock::Read || TryLock(Lock::Read)) && TryLock(Lock::Write))
            return true;
        Unlock();
        return false;
    });
    if (!locked)
        error = kLockedMessage;
    return locked;
}

bool DatabaseFile::LockRead(std::string& error)
{
    return Acquire(Lock::Read, error);
}

bool DatabaseFile::LockWrite(std::string& error)
{
    return Acquire(Lock::Write, error);
}

void DatabaseFile::Unlock()
{
    if (m_fd < 0 || m_lock == Lock::None)
        return;
    if (m_lock == Lock::Write)
        SetLock(m_fd, F_RDLCK);
    SetLock(m_fd, F_UNLCK);
    m_lock = Lock::None;
}

FileStamp FileStamp::Of(const struct stat& info)
{
    FileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // The seconds are widened to 64 bits before multiplying, so the product does not overflow a
    // narrower type: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

bool DatabaseFile::Stamp(FileStamp& stamp) const
{
    struct stat info;
    if (m_fd < 0 || fstat(m_fd, &info) != 0)
        return false;
    stamp = FileStamp::Of(info);
    return true;
}

// Gives -1 when nothing is open or fstat fails, which keeps a failure apart from an empty file's
// 0.
int64_t DatabaseFile::Size() const
{
    struct stat info;
    return m_fd >= 0 && fstat(m_fd, &info) == 0 ? int64_t(info.st_size) : -1;
}

// pread may deliver less than asked, so the loop goes on from where it stopped, and an interrupted
// call is repeated. A result of 0 is the end of the file and sets no errno, hence its own message.
// After a failure the buffer may be partly filled.
bool DatabaseFile::ReadAt(uint64_t offset, void* buffer, size_t length, std::string& error) const
{
    char* out = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(m_fd, out, length, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? ErrnoText("disk I/O error") : "database disk image is malformed: the file ends early";
            return false;
        }
        out += got;
        offset += uint64_t(got);
        length -= size_t(got);
    }
    return true;
}

// A partial write is continued: if 600 of 1024 bytes went out, the next call writes 424 bytes at
// offset + 600. On failure the bytes already written stay in the file.
bool DatabaseFile::WriteAt(uint64_t offset, const void* buffer, size_t length, std::string& error)
{
    const char* in = static_cast<const char*>(buffer);
    while (length > 0) {
        const ssize_t put = pwrite(m_fd, in, length, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error = ErrnoText("disk I/O error");
            return false;
        }
        in += put;
        offset += uint64_t(put);
        length -= size_t(put);
    }
    return true;
}

// A length beyond the present end extends the file with zero bytes.
bool DatabaseFile::Truncate(uint64_t length, std::string& error)
{
    if (ftruncate(m_fd, off_t(length)) == 0)
        return true;
    error = ErrnoText("disk I/O error");
    return false;
}

bool DatabaseFile::Sync(std::string& error)
{
    if (fsync(m_fd) == 0)
        return true;
    error = ErrnoText("disk I/O error");
    return false;
}

// This opens and closes a descriptor of its own, and that close would release any lock the process
// holds on the same file. It therefore has to run before the database is locked.
FileKind DetectFileKind(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Unreadable;
    if (S_ISDIR(info.st_mode))
        return FileKind::Directory;
    // Settled before the open below, because opening a pipe for reading can block until a writer
    // appears.
    if (!S_ISREG(info.st_mode))
        return FileKind::NotRegular;
    if (info.st_size == 0)
        return FileKind::Empty;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileKind::Unreadable;
    // 52 bytes reach just past the magic number: it starts at offset 48 and takes 4.
    unsigned char head[52] = {};
    ssize_t got = pread(fd, head, sizeof head, 0);
    close(fd);
    if (got < 0)
        return FileKind::Unreadable;
    if (got >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0)
        return FileKind::Version3;
    // A version-2 file has at least its whole first page, so a shorter one is not accepted even if
    // its text matches. The comparison includes the text's closing zero byte.
    if (got == sizeof head && info.st_size >= off_t(kPageSize)
        && std::memcmp(head, kHeaderText, sizeof kHeaderText) == 0) {
        // The file's byte order is not known yet, so the magic number is tried in both.
        const uint32_t magic = Get32(head + kMagicOffset, ByteOrder::Little);
        if (magic == kMagic || Get32(head + kMagicOffset, ByteOrder::Big) == kMagic)
            return FileKind::Version2;
    }
    return FileKind::NotDatabase;
}

} // namespace v2
