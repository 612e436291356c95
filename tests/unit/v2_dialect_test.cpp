// The 2.8 dialect beyond SQLite 3 on version-2 files: every case of the corpus
// measured on the genuine engine (COPY, ATTACH, PRAGMA, column names, messages, the
// 2.8-only functions) runs through the connection in a working folder of its own,
// and its rows, column names, errors, change count and stored texts are the engine's.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "corpus_check.h"
#include "test_support.h"

namespace {

using Rows = CorpusRows;

// Cases whose answer knowingly differs from the engine's, with the reason.
const char kStaleField[] = "a line with fewer fields than the table has columns gives NULL for each missing field; "
                           "the engine fills the first of them with bytes left from an earlier line";
const char kLockedMessage[] = "the message adds that another program holds the file";
const std::map<std::string, std::string> kDepartures = {
    {"copy-split/short-line-stale-field", kStaleField},
    {"copy-split/short-line-overlap", kStaleField},
    {"copy-split/null-marker-last", kStaleField},
    {"copy-split/multichar-delim", kStaleField},
    {"copy-split/comma-delim", kStaleField},
    {"attach-txn/detach-in-txn", "SQLite 3 cannot undo one database's part of a transaction: DETACH of a database "
                                 "the open transaction changed is refused, and COMMIT keeps the changes"},
    {"errors-lock/locked-read", kLockedMessage},
    {"errors-lock/read-lock-write", kLockedMessage},
};

std::string ShowColumns(const std::vector<std::vector<std::string>>& columns)
{
    std::string out;
    for (const auto& statement : columns) {
        std::string names;
        for (const std::string& name : statement)
            names += (names.empty() ? "" : ",") + name;
        out += "[" + names + "]";
    }
    return out;
}

std::vector<std::string> Calls(const std::string& sql)
{
    std::vector<std::string> calls;
    size_t start = 0;
    for (size_t at; (at = sql.find("\n@@\n", start)) != std::string::npos; start = at + 4)
        calls.push_back(sql.substr(start, at - start));
    calls.push_back(sql.substr(start));
    return calls;
}

// The working folder as the corpus writes it. The working copy's temporary database
// is in memory: it has no file to list.
std::string Placeholders(std::string text, const std::string& folder)
{
    for (size_t at; (at = text.find(folder)) != std::string::npos;)
        text.replace(at, folder.size(), "<folder>");
    return text;
}

void NoTemporaryFile(Rows& rows)
{
    for (auto& row : rows)
        for (JsonValue& cell : row)
            if (cell.text == "<temporary file>")
                cell.text.clear();
}

// A connection in a process of its own (locks of one process never stand in each
// other's way), which runs its SQL and keeps its transaction open until destroyed.
class OtherProgram {
public:
    bool Start(const std::string& path, const std::string& sql)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(release[1]);
            dbConnection connection(dbText(path));
            dbResult result(&connection);
            const char ok = result.Query(dbText(sql)) ? '1' : '0';
            char ignored;
            if (write(ready[1], &ok, 1) == 1)
                while (read(release[0], &ignored, 1) > 0) {
                }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char ok = '0';
        const bool started = read(ready[0], &ok, 1) == 1 && ok == '1';
        close(ready[0]);
        return started;
    }
    ~OtherProgram()
    {
        if (m_pid <= 0)
            return;
        close(m_release);
        waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
};

class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path)
    {
        char here[4096];
        m_previous = getcwd(here, sizeof here) ? here : "/";
        EXPECT_EQ(0, chdir(path.c_str()));
    }
    ~WorkingFolder() { EXPECT_EQ(0, chdir(m_previous.c_str())); }

private:
    std::string m_previous;
};

// What differs from the engine's answer in one case; empty when nothing does.
std::string RunCase(const JsonValue& test)
{
    ScratchDir dir;
    for (const auto& file : test["files"].members)
        WriteFile(dir.File(file.first), file.second.text);
    for (const auto& db : test["dbs"].members) {
        dbConnection maker(dbText(dir.File(db.first)));
        dbResult made(&maker);
        if (!made.Query(dbText(db.second.text)))
            return "making " + db.first + " failed: " + dbBytes(made.GetError());
    }
    const std::string path = dir.File("test.db");
    // The engine ran the setup on the case's own connection (its temporary tables stay),
    // except for a file it then may not write.
    const bool readOnly = test["topic"].text == "errors-readonly";
    auto setUp = [&test](dbConnection& connection) {
        dbResult setup(&connection);
        return setup.Query(dbText(test["setup"].text)) ? std::string() : "setup failed: " + dbBytes(setup.GetError());
    };
    if (readOnly) {
        dbConnection maker(dbText(path));
        const std::string failed = setUp(maker);
        if (!failed.empty())
            return failed;
    }
    std::string problems;
    {
        WorkingFolder folder(dir.Path());
        dbConnection connection("");
        std::istringstream input(test["stdin"].text);
        connection.SetCopyInput(&input);
        connection.SetTimeout(300);  // the engine measured these without waiting
        if (!connection.Open(dbText(path), readOnly))
            return "cannot open: " + dbBytes(connection.GetError());
        if (!readOnly) {
            const std::string failed = setUp(connection);
            if (!failed.empty())
                return failed;
        }
        // Another program, holding what its statements left open until the case is done.
        OtherProgram other;
        if (!test["other"].IsNull() && !other.Start(path, test["other"].text))
            return "the other program failed";
        Rows rows;
        std::vector<std::vector<std::string>> columns;
        std::vector<std::string> errors;
        int changes = 0;
        bool failed = false;
        for (const std::string& call : Calls(test["sql"].text)) {
            dbResult result(&connection);
            const bool ok = result.Query(dbText(call));
            errors.push_back(ok ? "" : dbBytes(result.GetError()));
            failed = failed || !ok;
            const Rows got = ResultRows(result);
            rows.insert(rows.end(), got.begin(), got.end());
            columns.insert(columns.end(), result.GetStatementColumns().begin(), result.GetStatementColumns().end());
            changes = result.GetChanges();
        }
        std::vector<std::string> expectedErrors;
        if (!test["call_errors"].IsNull())
            for (const JsonValue& error : test["call_errors"].items)
                expectedErrors.push_back(error.IsNull() ? "" : error.text);
        else
            expectedErrors.push_back(test["error"].IsNull() ? "" : test["error"].text);
        if (expectedErrors.size() == 1 && errors.size() == 1 && errors != expectedErrors)
            problems += "error: got '" + errors[0] + "' expected '" + expectedErrors[0] + "'. ";
        else if (expectedErrors.size() > 1 && errors != expectedErrors)
            problems += "call errors differ. ";
        for (std::vector<JsonValue>& row : rows)
            for (JsonValue& cell : row)
                cell.text = Placeholders(cell.text, dir.Path());
        Rows expected = JsonRows(test["rows"]);
        NoTemporaryFile(expected);
        if (!failed && ShowRows(rows) != ShowRows(expected))
            problems += "rows: got [" + ShowRows(rows) + "] expected [" + ShowRows(expected) + "]. ";
        std::vector<std::vector<std::string>> expectedColumns;
        for (const JsonValue& statement : test["columns"].items) {
            expectedColumns.emplace_back();
            for (const JsonValue& name : statement.items)
                expectedColumns.back().push_back(name.text);
        }
        if (!failed && columns != expectedColumns)
            problems += "columns: got " + ShowColumns(columns) + " expected " + ShowColumns(expectedColumns) + ". ";
        const JsonValue& expectedChanges = test["changes"];
        if (!expectedChanges.IsNull() && !failed && std::to_string(changes) != expectedChanges.text)
            problems += "changes: got " + std::to_string(changes) + " expected " + expectedChanges.text + ". ";
    }
    // The texts each file stores, read back by a connection of its own.
    for (const auto& table : test["stored"].members) {
        const size_t colon = table.first.find(':');
        const std::string file = colon == std::string::npos ? "test.db" : table.first.substr(0, colon);
        const std::string name = colon == std::string::npos ? table.first : table.first.substr(colon + 1);
        dbConnection reader(dbText(dir.File(file)));
        problems += StoredDifferences(reader, name, table.second, table.first);
    }
    return problems;
}

TEST(V2Dialect, EveryCorpusCaseGivesTheEnginesAnswer)
{
    EXPECT_EQ("", CheckCorpus(std::string(TABULON_FIXTURES_DIR) + "/v2-dialect/cases.json", kDepartures, RunCase));
}

} // namespace
