// tabulon-sql on version-2 files, run as users run it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "fixture_json.h"
#include "test_support.h"

namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the program with the arguments, standard input from input.
ProgramRun RunProgram(const ScratchDir& dir, const std::string& arguments, const std::string& input = "")
{
    WriteFile(dir.File("in.txt"), input);
    const std::string command = std::string(TABULON_SQL_PROGRAM) + " " + arguments + " < " + Quoted(dir.File("in.txt"))
        + " > " + Quoted(dir.File("out.txt")) + " 2> " + Quoted(dir.File("err.txt"));
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir.File("out.txt"));
    run.err = ReadFile(dir.File("err.txt"));
    return run;
}

std::string CopyOf(const ScratchDir& dir, const std::string& fixture)
{
    const std::string path = dir.File(fixture + ".db");
    WriteFile(path, ReadFile(FixturePath(fixture + ".db")));
    return path;
}

TEST(V2Cli, PrintsRowsWithBarsAndNullAsNothing)
{
    ScratchDir dir;
    const std::string path = CopyOf(dir, "names");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT \"first col\", plain FROM \"my table\" ORDER BY rowid"));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("O'Brien|a'b\"c\n''|\"\nboth ' and \"|\n", run.out);
    EXPECT_EQ("", run.err);
}

// Numbers print as the file stores them: 007, 1.50, 1e3, -0, 99999999999999999999.
TEST(V2Cli, PrintsTheStoredTexts)
{
    ScratchDir dir;
    const std::string path = CopyOf(dir, "types");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT rowid, * FROM typed ORDER BY rowid"));
    EXPECT_EQ(0, run.status) << run.err;
    std::string expected;
    const JsonValue document = ParseJson(ReadFile(FixturePath("types.json")));
    for (const JsonValue& row : document["tables"]["typed"]["rows"].items) {
        for (size_t c = 0; c < row.items.size(); ++c)
            expected += (c ? "|" : "") + row.items[c].text;
        expected += "\n";
    }
    EXPECT_EQ(expected, run.out);
}

TEST(V2Cli, ReadsStandardInputStatementByStatement)
{
    ScratchDir dir;
    const std::string path = CopyOf(dir, "triggers");
    const ProgramRun run = RunProgram(dir, Quoted(path),
                               "SELECT owner FROM acct ORDER BY id;\nSELECT nosuch FROM acct;\nSELECT count(*) FROM log;\n");
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("ann\ncid\n4\n", run.out);
    EXPECT_EQ("Error: no such column: nosuch\n", run.err);
}

TEST(V2Cli, VacuumIntoMakesAVersion3Copy)
{
    ScratchDir dir;
    const std::string path = CopyOf(dir, "bytes");
    const std::string copy = dir.File("copy.db");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("VACUUM INTO '" + copy + "'"));
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(ReadFile(FixturePath("bytes.db")), ReadFile(path));

    const ProgramRun check = RunProgram(dir, Quoted(copy) + " " + Quoted("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
    EXPECT_EQ(0, check.status) << check.err;
    EXPECT_EQ("4\n", check.out);
    EXPECT_EQ("SQLite format 3", ReadFile(copy).substr(0, 15));
}

TEST(V2Cli, ChangesAreWrittenAtTheEndOrNotAtAll)
{
    ScratchDir dir;
    const std::string path = CopyOf(dir, "types");
    // More than a row of a version-2 file can hold.
    const ProgramRun refused = RunProgram(dir, Quoted(path), "DELETE FROM typed; INSERT INTO typed(v) VALUES('"
                                                                 + std::string(1048577, 'x') + "')");
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("Error: too much data for one table row: 1048615 bytes, a version 2 database holds at most 1048576\n",
              refused.err);
    EXPECT_EQ(ReadFile(FixturePath("types.db")), ReadFile(path));

    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("DELETE FROM typed WHERE rowid > 2; SELECT count(*) FROM typed"));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("2\n", run.out);
    const ProgramRun check = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT rowid FROM typed"));
    EXPECT_EQ("1\n2\n", check.out);
}

TEST(V2Cli, UnopenableFileIsAnError)
{
    ScratchDir dir;
    const std::string path = dir.File("text.db");
    WriteFile(path, "not a database at all");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT 1"));
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Error: file is encrypted or is not a database\n", run.err);
}

} // namespace
