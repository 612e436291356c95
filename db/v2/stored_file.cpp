#include "db/v2/stored_file.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

#include "db/v2/format.h"
#include "db/v2/journal_rollback.h"

namespace v2 {

namespace {

// The file's state on disk through its path: it differs from the descriptor's when
// another program replaced the file.
bool PathStamp(const std::string& path, FileStamp& stamp)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    stamp = FileStamp::Of(info);
    return true;
}

} // namespace

unsigned StoredFile::DataVersion(sqlite3* db) const
{
    unsigned version = 0;
    if (sqlite3_file_control(db, database.c_str(), SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return loadedVersion + 1;  // unknown: take it as changed
    return version;
}

bool StoredFile::ReadImage(FileImage& image, FileStamp& readStamp, std::string& error)
{
    const bool ok = file.LockRead(error) && RollBackHotJournal(file, error) && ReadLocked(image, readStamp, error);
    file.Unlock();
    return ok;
}

bool StoredFile::ReadLocked(FileImage& image, FileStamp& readStamp, std::string& error)
{
    const int64_t size = file.Size();
    if (size < 0 || !file.Stamp(readStamp)) {
        error = "disk I/O error: " + std::string(std::strerror(errno));
        return false;
    }
    // The 2.8 engine would take a short file for an empty database and overwrite it.
    if (size > 0 && size < int64_t(kPageSize)) {
        error = "file is encrypted or is not a database";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    return (bytes.empty() || file.ReadAt(0, bytes.data(), bytes.size(), error)) && image.Load(std::move(bytes), error);
}

bool StoredFile::Replaced() const
{
    FileStamp atPath;
    FileStamp now;
    return PathStamp(path, atPath) && file.Stamp(now) && (atPath.device != now.device || atPath.inode != now.inode);
}

bool StoredFile::ChangedOnDisk() const
{
    FileStamp now;
    return !file.Stamp(now) || Replaced() || now != stamp;
}

} // namespace v2
