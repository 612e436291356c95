#include "db/v2/store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace v2 {

namespace {

const char kHeaderText[] = "** This file contains an SQLite 2.1 database **";

} // namespace

FileKind DetectFileKind(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Unreadable;
    if (S_ISDIR(info.st_mode))
        return FileKind::Directory;
    if (info.st_size == 0)
        return FileKind::Empty;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileKind::Unreadable;
    unsigned char head[52] = {};
    ssize_t got = pread(fd, head, sizeof head, 0);
    close(fd);
    if (got < 0)
        return FileKind::Unreadable;
    if (got >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0)
        return FileKind::Version3;
    if (got == sizeof head && info.st_size >= 1024
        && std::memcmp(head, kHeaderText, sizeof kHeaderText) == 0) {
        const bool little = head[48] == 0x28 && head[49] == 0x75 && head[50] == 0xE3 && head[51] == 0xDA;
        const bool big = head[48] == 0xDA && head[49] == 0xE3 && head[50] == 0x75 && head[51] == 0x28;
        if (little || big)
            return FileKind::Version2;
    }
    return FileKind::NotDatabase;
}

struct Store::Impl {
    sqlite3* db = nullptr;
    std::string path;
    std::vector<std::string> warnings;
    bool changed = false;
    unsigned generation = 0;

    ~Impl()
    {
        if (db)
            sqlite3_close(db);
    }

    bool OpenWorkingCopy(std::string& error)
    {
        if (db)
            sqlite3_close(db);
        db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            error = db ? sqlite3_errmsg(db) : "out of memory";
            return false;
        }
        changed = false;
        ++generation;
        return true;
    }
};

Store::Store() : m_impl(new Impl) {}
Store::~Store() = default;

bool Store::Open(const std::string& path, std::string& error)
{
    m_impl->path = path;
    switch (DetectFileKind(path)) {
    case FileKind::Missing: {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "unable to open database: " + path;
            return false;
        }
        close(fd);
        return m_impl->OpenWorkingCopy(error);
    }
    case FileKind::Empty:
        return m_impl->OpenWorkingCopy(error);
    case FileKind::Version2:
        error = "reading version 2 database files is not available yet";
        return false;
    case FileKind::Directory:
    case FileKind::Unreadable:
        error = "unable to open database: " + path;
        return false;
    default:
        error = "file is encrypted or is not a database";
        return false;
    }
}

sqlite3* Store::Handle() const { return m_impl->db; }
unsigned Store::Generation() const { return m_impl->generation; }
bool Store::IsReadOnly() const { return false; }
const std::vector<std::string>& Store::Warnings() const { return m_impl->warnings; }

bool Store::BeforeStatement(std::string&) { return true; }

bool Store::CheckStatement(sqlite3_stmt*, std::string&) { return true; }

void Store::AfterStatement(sqlite3_stmt* statement)
{
    if (!sqlite3_stmt_readonly(statement))
        m_impl->changed = true;
}

bool Store::Save(std::string& error)
{
    if (!m_impl->changed || !sqlite3_get_autocommit(m_impl->db))
        return true;
    error = "writing version 2 database files is not available yet";
    std::string reopenError;
    m_impl->OpenWorkingCopy(reopenError);
    return false;
}

} // namespace v2
