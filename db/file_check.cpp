#include "db/file_check.h"

#include <sqlite3.h>

#include "db/v2/rescue/rescue.h"
#include "db/v2/store/store.h"

namespace {

bool CheckVersion3(const std::string& path, std::vector<std::string>& rows, std::string& error)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    // A failed open usually still leaves a handle, which holds the message and has to be closed
    // too; it is null only when there was no memory for one.
    if (!ok)
        error = db ? sqlite3_errmsg(db) : "out of memory";
    ok = ok && v2::EachRow(db, "PRAGMA integrity_check", error, [&rows](sqlite3_stmt* row) {
        rows.push_back(v2::ColumnText(row, 0));
        return true;
    });
    // Runs on every path, as closing a null handle does nothing. The message was copied into error
    // before the handle goes.
    sqlite3_close(db);
    return ok;
}

// Reads the whole file under the 2.8 engine's read lock, so that no writer is half-way,
// and with it the journal a writer that died left: played back over the bytes read, as
// the engine would before it read anything. Neither file is changed.
bool ReadVersion2(const std::string& path, v2::FileImage& image, bool& journalFound, std::string& error)
{
    v2::DatabaseFile file;
    if (!file.Open(path, error, true) || !file.LockRead(error))
        return false;
    const int64_t size = file.Size();
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    std::string journal;
    // The journal is read while the lock is still held, so that it belongs to the same state of
    // the file as the bytes.
    bool read = (bytes.empty() || file.ReadAt(0, bytes.data(), bytes.size(), error))
        && v2::ReadJournal(path, journal, journalFound, error);
    // The playback works on the copy in memory, so the lock need not be kept for it.
    file.Unlock();
    if (read && journalFound)
        read = v2::PlayBackJournal(bytes, path, journal, error) == v2::Playback::Done;
    return read && image.Load(std::move(bytes), error);
}

} // namespace

bool CheckDatabaseFile(const std::string& path, std::vector<std::string>& rows, std::vector<std::string>& notes,
                       std::string& error)
{
    rows.clear();
    notes.clear();
    switch (v2::DetectFileKind(path)) {
    case v2::FileKind::Version3:
        return CheckVersion3(path, rows, error);
    case v2::FileKind::Missing:
    case v2::FileKind::Directory:
    case v2::FileKind::Unreadable:
        error = "unable to open database: " + path;
        return false;
    case v2::FileKind::NotRegular:
        error = "unable to open database: " + path + ": not a regular file";
        return false;
    case v2::FileKind::NotDatabase:
        error = "file is encrypted or is not a database";
        return false;
    // An empty file takes the version-2 path, with no bytes to read.
    case v2::FileKind::Empty:
    case v2::FileKind::Version2:
        break;
    }
    v2::FileImage image;
    bool journalFound = false;
    if (!ReadVersion2(path, image, journalFound, error))
        return false;
    if (journalFound)
        notes.push_back("the journal " + v2::JournalPath(path) + " of a change another program did not finish was "
                        "found: the file is checked as the engine reads it once the journal is played back; the "
                        "file and the journal are left as they are");
    rows = v2::CheckIntegrity(image, "main");
    return true;
}
