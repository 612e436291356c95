// The open database file: one descriptor for the life of the connection, and the
// whole-file advisory locks through which the 2.8 engine keeps readers and writers apart.
//
// POSIX locks belong to the process: closing any descriptor of the file releases
// all of them. So all reading and writing of the database file goes through the one
// descriptor held here, and no other descriptor of it is opened while a lock is held.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace v2 {

// What identifies the file's state on disk, to notice writes by other programs.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool operator==(const FileStamp& other) const;

    // The stamp of a file described by stat() or fstat().
    static FileStamp Of(const struct stat& info);
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// What the first bytes of a path say it is.
enum class FileKind {
    Missing,      // no such file: a new, empty version-2 database
    Empty,        // a file of 0 bytes: an empty version-2 database
    Version2,     // starts with the version-2 header text and magic number
    Version3,     // starts with "SQLite format 3" and a zero byte
    NotDatabase,  // anything else (a short file included)
    Directory,    // a folder
    NotRegular,   // a pipe, device or socket: no file a database or its journal can live in
    Unreadable,   // exists but cannot be read
};

FileKind DetectFileKind(const std::string& path);

class DatabaseFile {
public:
    enum class Lock { None, Read, Write };

    DatabaseFile() = default;
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // Opens an existing file read-write, or read-only when it may not be written
    // or readOnly asks for it.
    bool Open(const std::string& path, std::string& error, bool readOnly = false);
    void Close();

    const std::string& Path() const { return m_path; }
    bool IsWritable() const { return m_writable; }
    int Descriptor() const { return m_fd; }

    // How long the locks below wait for other programs; 5 seconds unless set.
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

    // Takes the 2.8 engine's read or write lock on the whole file (a write lock
    // upgrades a held read lock, which is kept while it waits), retrying with growing
    // pauses until the timeout; then fails with kLockedMessage.
    bool LockRead(std::string& error);
    bool LockWrite(std::string& error);
    // The write lock, from no lock or a read one, letting go of the read lock between
    // tries as the 2.8 engine does, so that writers waiting for each other take turns
    // and a reader never waits for a writer that waits for it. False after the timeout,
    // with no lock held.
    bool LockWriteTakingTurns(std::string& error);
    // Takes the lock once, without waiting; false when another process holds a
    // conflicting one.
    bool TryLock(Lock lock);
    // Back to no lock (a write lock is first downgraded to a read lock, as the engine does).
    void Unlock();
    Lock Held() const { return m_lock; }

    bool Stamp(FileStamp& stamp) const;
    int64_t Size() const;

    // Whole reads and writes at an offset; false (and errno's text) on failure or a short read.
    bool ReadAt(uint64_t offset, void* buffer, size_t length, std::string& error) const;
    bool WriteAt(uint64_t offset, const void* buffer, size_t length, std::string& error);
    bool Truncate(uint64_t length, std::string& error);
    bool Sync(std::string& error);

private:
    bool Acquire(Lock lock, std::string& error);

    std::string m_path;
    int m_fd = -1;
    bool m_writable = false;
    Lock m_lock = Lock::None;
    int m_timeout = 5000;
};

// Why a lock could not be had: the 2.8 engine's words, and who is in the way.
extern const char kLockedMessage[];

} // namespace v2
