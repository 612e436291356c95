/*
 * Gives the tests their files and turns results into strings they can compare. A fixture is copied
 * from the fixtures folder into a scratch folder, which is deleted with its ScratchDir, so a test
 * can change its own copy; a connection opened on that copy can be queried through QueryRows. A
 * scratch folder or SQLite 3 database that cannot be made throws, while ReadFile gives an empty
 * string for a file it cannot open.
 */
#include "test_support.h"

#include "db/connection.h"
#include "db/encoding.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/store/store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

ScratchDir::ScratchDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tabulon-test-XXXXXX";
    // mkdtemp writes the characters that replace XXXXXX into its argument, so it needs a writable
    // buffer ending in a zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("cannot make a scratch folder");
    m_path = buffer.data();
}

ScratchDir::~ScratchDir()
{
    // rm cannot empty a folder it may not write to, so chmod first gives back permissions a test
    // may have taken away.
    const std::string command = "chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'";
    if (std::system(command.c_str()) != 0) {
        // Leaving a scratch folder behind is harmless.
    }
}

void MakeVersion3Database(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot make " + path);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message is null when all went well, and is copied because sqlite3_free releases it.
    // Closing comes before the check so that a failed run leaves no open handle.
    std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot run SQL on " + path + ": " + error);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& name)
{
    return std::string(TABULON_FIXTURES_DIR) + "/v2/" + name;
}

std::vector<std::string> FixtureDocuments()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(FixturePath("").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives the names in no set order.
    std::sort(names.begin(), names.end());
    return names;
}

// Names without an ending, as CopyFixture takes them.
const std::vector<const char*> kV2Fixtures = {
    "empty-new", "empty-dropped", "types", "text-values", "bytes", "names", "views", "indexes",
    "rowid", "triggers", "overflow", "big", "freelist", "vacuumed", "many-tables", "ctas",
    "record-sizes", "hot-update", "hot-insert",
};

bool FileExists(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a link to a missing file counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

void RewriteBehindTheProgram(const std::string& path, const std::string& bytes)
{
    WriteFile(path, bytes);
    struct timeval later[2];
    gettimeofday(&later[0], nullptr);
    // Puts both times five seconds ahead, so the modification time differs from a recent one even
    // when the clock has hardly moved since the last write.
    later[0].tv_sec += 5;
    later[1] = later[0];
    utimes(path.c_str(), later);
}

std::vector<GrammarVerdict> LoadGrammarVerdicts()
{
    // statement TAB ok, or statement TAB error TAB message; # starts a comment line
    std::ifstream file(FixturePath("grammar-cases.tsv"), std::ios::binary);
    std::vector<GrammarVerdict> verdicts;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        GrammarVerdict verdict;
        verdict.sql = line.substr(0, tab);
        const std::string rest = line.substr(tab + 1);
        verdict.ok = rest == "ok";
        // For "error TAB message" the second tab is at 5, so the message starts at 6. Without a
        // second tab npos + 1 is 0, and the whole rest becomes the message.
        if (!verdict.ok)
            verdict.engineMessage = rest.substr(rest.find('\t') + 1);
        verdicts.push_back(verdict);
    }
    return verdicts;
}

std::string JoinedLines(const std::vector<wxString>& lines)
{
    std::string out;
    for (const wxString& line : lines)
        out += dbBytes(line) + "\n";
    return out;
}

dbEncoding NamedEncoding(const std::string& name)
{
    dbEncoding encoding;
    std::string error;
    if (!dbEncoding::Find(name, encoding, error))
        ADD_FAILURE() << error;
    return encoding;
}

std::string QueryRows(dbConnection& connection, const std::string& sql)
{
    dbResult result(&connection);
    if (!result.Query(dbText(sql)))
        return "error: " + dbBytes(result.GetError());
    std::string out;
    // Rows (1, NULL) and (2, x) give "1|NULL ; 2|x".
    for (int r = 0; r < result.GetRowCount(); ++r)
        for (int c = 0; c < result.GetColumnCount(); ++c)
            out += std::string(c ? "|" : (out.empty() ? "" : " ; ")) + (result.GetCell(r, c) ? result.GetCell(r, c) : "NULL");
    return out;
}

std::string CopyFixture(const ScratchDir& dir, const std::string& name)
{
    const std::string path = dir.File(name + ".db");
    WriteFile(path, ReadFile(FixturePath(name + ".db")));
    // Asked first because copying a missing journal would leave an empty one beside the database.
    if (FileExists(FixturePath(name + ".db-journal")))
        WriteFile(path + "-journal", ReadFile(FixturePath(name + ".db-journal")));
    return path;
}

// GoogleTest allows only letters, digits and underscores in the name of a parameterized test:
// "hot-insert" becomes "hot_insert".
std::string TestName(std::string name)
{
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
