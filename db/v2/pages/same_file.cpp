// Telling whether a path names the open file or its journal (see same_file.h).
#include "db/v2/pages/same_file.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "db/v2/pages/journal_rollback.h"

namespace v2 {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path a "file:" URI names: no authority, query or fragment, %XX decoded.
std::string UriPath(const std::string& uri)
{
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const size_t path = rest.find('/', 2);
        rest = path == std::string::npos ? "" : rest.substr(path);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            out += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    return out;
}

// The path with its folder resolved (links, "..", the working folder); the last
// part as it is, since the file itself may not exist yet.
std::string Resolved(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char buffer[PATH_MAX];
    if (!realpath(folder.c_str(), buffer))
        return path;
    return std::string(buffer) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return Resolved(a) == Resolved(b);
}

} // namespace

bool NamesFileOrJournal(const std::string& databasePath, const std::string& target)
{
    const std::string path = target.compare(0, 5, "file:") == 0 ? UriPath(target) : target;
    if (path.empty() || path == ":memory:")
        return false;
    return SameFile(path, databasePath) || SameFile(path, JournalPath(databasePath));
}

} // namespace v2
