// Small helpers shared by the tests: scratch folders and database files made in the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <wx/string.h>

// A new empty folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};


class dbConnection;
class dbEncoding;

// The encoding iconv knows by name; the test fails when it knows none.
dbEncoding NamedEncoding(const std::string& name);

// Runs sql on the connection: its rows, values between "|", rows between " ; ", NULL as
// NULL; "error: " and the message when it fails.
std::string QueryRows(dbConnection& connection, const std::string& sql);

// The lines of a report (a conversion's), each ended by a line break.
std::string JoinedLines(const std::vector<wxString>& lines);

// Makes a version-3 database file at path by running sql on it with SQLite 3 itself.
void MakeVersion3Database(const std::string& path, const std::string& sql);

// Writes bytes to path, replacing what it held.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The path of a file of the version-2 fixtures.
std::string FixturePath(const std::string& name);

// A copy of the version-2 fixture NAME.db (and its journal, if it has one) in dir, as
// opening rolls hot journals back; its path.
std::string CopyFixture(const ScratchDir& dir, const std::string& name);

// A name fit for a parameterised test: letters and digits kept, anything else "_".
std::string TestName(std::string name);

// The names of the fixtures' JSON documents (NAME.json), sorted.
std::vector<std::string> FixtureDocuments();

// Every version-2 fixture by name (NAME.db beside NAME.json).
extern const std::vector<const char*> kV2Fixtures;

// Whether anything (a dangling link included) stands at path.
bool FileExists(const std::string& path);

// Rewrites a file in place as another program does: same file, new content, and a
// modification time some seconds later, which coarse file-system clocks would
// otherwise not show.
void RewriteBehindTheProgram(const std::string& path, const std::string& bytes);

// The genuine 2.8 engine's verdicts on the statements of grammar-cases.tsv.
struct GrammarVerdict {
    std::string sql;
    bool ok = false;
    std::string engineMessage;  // for a refused statement
};
std::vector<GrammarVerdict> LoadGrammarVerdicts();
