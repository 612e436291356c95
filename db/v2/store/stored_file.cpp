// One version-2 file behind a database of the working copy: reads, stamps, replacement (see
// stored_file.h).
#include "db/v2/store/stored_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

#include "db/v2/pages/format.h"
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/rescue/rescue_open.h"

namespace v2 {

std::string AbsolutePath(const std::string& path)
{
    // realpath succeeds only for a path that exists, so a file yet to be made goes on to have its
    // folder resolved instead.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    const size_t slash = path.rfind('/');
    // "x.db" gives the folder ".", "/x.db" gives "/" and "a/b.db" gives "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!realpath(folder.c_str(), resolved))
        return path;
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The root already ends in a slash, so "/x.db" does not come out as "//x.db".
    return std::string(resolved) + (std::string(resolved) == "/" ? "" : "/") + name;
}

bool PathStamp(const std::string& path, FileStamp& stamp)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    stamp = FileStamp::Of(info);
    return true;
}

bool StoredFile::ReadImage(FileImage& image, FileStamp& readStamp, std::string& error)
{
    // A lock a statement or transaction holds stays held.
    const bool held = file.Held() != DatabaseFile::Lock::None;
    damage = DamageLog();
    if (rescue)
        NoteLeftJournal(path, damage);
    // The order matters: the rollback needs the lock and must be done before the bytes are read,
    // or the image would hold a half-written transaction.
    const bool ok = file.LockRead(error) && (rescue || RollBackHotJournal(file, error))
        && ReadLocked(image, readStamp, error);
    if (!held)
        file.Unlock();
    return ok;
}

bool StoredFile::ReadLocked(FileImage& image, FileStamp& readStamp, std::string& error)
{
    const int64_t size = file.Size();
    // Stamp and bytes are taken under one lock, so the stamp belongs to the content read.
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
    if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size(), error))
        return false;
    return rescue ? LoadRescueImage(std::move(bytes), image, damage, error) : image.Load(std::move(bytes), error);
}

bool StoredFile::Replaced() const
{
    FileStamp atPath;
    FileStamp now;
    // A path that cannot be read counts as not replaced. Inode numbers are unique only within a
    // device, so both are compared.
    return PathStamp(path, atPath) && file.Stamp(now) && (atPath.device != now.device || atPath.inode != now.inode);
}

bool StoredFile::ChangedOnDisk() const
{
    FileStamp now;
    // A stamp that cannot be taken counts as a change. Replaced is asked as well because the open
    // descriptor still shows the old file, whose stamp may be unchanged.
    return !file.Stamp(now) || Replaced() || now != stamp;
}

} // namespace v2
