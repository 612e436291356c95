// tabulon-sql on version-2 files, run as users run it.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>

#include "fixture_json.h"
#include "test_support.h"
#include "v2_test_image.h"

namespace {

// What one run left behind. The status stays -1 unless an exit status could be read, so a run that
// ended abnormally matches none of the expected 0, 1 or 2.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text. Inside single quotes the shell treats every character as
// itself except the quote, which is written by closing the word, adding an escaped quote and
// opening it again: a'b becomes 'a'\''b'. An empty text becomes '' and still counts as an
// argument.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the program with the arguments, standard input from input; killed after
// seconds when given.
ProgramRun RunProgram(const ScratchDir& dir, const std::string& arguments, const std::string& input = "",
                      int seconds = 0)
{
    WriteFile(dir.File("in.txt"), input);
    const std::string bound = seconds > 0 ? "timeout -s KILL " + std::to_string(seconds) + " " : "";
    const std::string command = bound + std::string(TABULON_SQL_PROGRAM) + " " + arguments + " < " + Quoted(dir.File("in.txt"))
        + " > " + Quoted(dir.File("out.txt")) + " 2> " + Quoted(dir.File("err.txt"));
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir.File("out.txt"));
    run.err = ReadFile(dir.File("err.txt"));
    return run;
}

TEST(V2Cli, PrintsRowsWithBarsAndNullAsNothing)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "names");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT \"first col\", plain FROM \"my table\" ORDER BY rowid"));
    EXPECT_EQ(0, run.status) << run.err;
    // Three rows. Quotes inside values are printed as they are, and the last row ends in a bare
    // bar because its second value is NULL.
    EXPECT_EQ("O'Brien|a'b\"c\n''|\"\nboth ' and \"|\n", run.out);
    EXPECT_EQ("", run.err);
}

// Numbers print as the file stores them: 007, 1.50, 1e3, -0, 99999999999999999999.
TEST(V2Cli, PrintsTheStoredTexts)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "types");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT rowid, * FROM typed ORDER BY rowid"));
    EXPECT_EQ(0, run.status) << run.err;
    std::string expected;
    const JsonValue document = ParseJson(ReadFile(FixturePath("types.json")));
    // A row in the JSON file starts with its rowid, which is why the query asks for rowid before
    // the star. Texts are compared, not numbers, so a 1.50 printed as 1.5 would fail.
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
    const std::string path = CopyFixture(dir, "triggers");
    const ProgramRun run = RunProgram(dir, Quoted(path),
                               "SELECT owner FROM acct ORDER BY id;\nSELECT nosuch FROM acct;\nSELECT count(*) FROM log;\n");
    // The second statement fails, yet the third still runs and prints 4. One failure is enough to
    // make the exit status 1, and its message goes to standard error without disturbing the rows.
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("ann\ncid\n4\n", run.out);
    EXPECT_EQ("Error: no such column: nosuch\n", run.err);
}

TEST(V2Cli, VacuumIntoMakesAVersion3Copy)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "bytes");
    const std::string copy = dir.File("copy.db");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("VACUUM INTO '" + copy + "'"));
    ASSERT_EQ(0, run.status) << run.err;
    // Making the copy must leave the version-2 source as it was, byte for byte.
    EXPECT_EQ(ReadFile(FixturePath("bytes.db")), ReadFile(path));

    const ProgramRun check = RunProgram(dir, Quoted(copy) + " " + Quoted("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
    EXPECT_EQ(0, check.status) << check.err;
    EXPECT_EQ("4\n", check.out);
    // The first 15 bytes of every version-3 file. The query above alone would not tell the formats
    // apart, since this program opens version-2 files too.
    EXPECT_EQ("SQLite format 3", ReadFile(copy).substr(0, 15));
}

// A row the format cannot hold refuses its statement alone: what ran before is written.
TEST(V2Cli, ARefusedRowKeepsWhatRanBefore)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "types");
    // More than a row of a version-2 file can hold.
    const ProgramRun refused = RunProgram(dir, Quoted(path), "DELETE FROM typed WHERE rowid > 3; INSERT INTO typed(v) VALUES('"
                                                                 + std::string(1048577, 'x') + "')");
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("Error: too much data for one table row\n", refused.err);
    EXPECT_EQ("3\n", RunProgram(dir, Quoted(path) + " " + Quoted("SELECT count(*) FROM typed")).out);

    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("DELETE FROM typed WHERE rowid > 2; SELECT count(*) FROM typed"));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("2\n", run.out);
    const ProgramRun check = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT rowid FROM typed"));
    EXPECT_EQ("1\n2\n", check.out);
}

// A transaction left open at the end of the text is rolled back; what ran before its
// BEGIN was committed, as the engine commits each statement outside a transaction.
TEST(V2Cli, AnUnfinishedTransactionKeepsWhatRanBeforeIt)
{
    ScratchDir dir;
    const std::string path = dir.File("t.db");
    ASSERT_EQ(0, RunProgram(dir, Quoted(path) + " " + Quoted("CREATE TABLE t(a); INSERT INTO t VALUES(1)")).status);
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("INSERT INTO t VALUES(2); BEGIN; INSERT INTO t VALUES(3)"));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("1\n2\n", RunProgram(dir, Quoted(path) + " " + Quoted("SELECT a FROM t")).out);
}

TEST(V2Cli, UnopenableFileIsAnError)
{
    ScratchDir dir;
    const std::string path = dir.File("text.db");
    WriteFile(path, "not a database at all");
    const ProgramRun run = RunProgram(dir, Quoted(path) + " " + Quoted("SELECT 1"));
    // Status 1 stands for a file or statement that failed; a command line that makes no sense
    // gives 2 in the tests below.
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Error: file is encrypted or is not a database\n", run.err);
}

} // namespace

namespace {

// A version-2 file of a table for the output modes: NULL, an empty text, a comma, a
// quote, a line break and non-ASCII text.
std::string MakeOddValues(const ScratchDir& dir)
{
    const std::string path = dir.File("odd.db");
    // The statements go in through standard input. The \n is a real line break inside the SQL
    // string, and C3 A9 is a single letter in UTF-8.
    const ProgramRun made = RunProgram(dir, Quoted(path),
                                       "CREATE TABLE o(a, b text);"
                                       "INSERT INTO o VALUES(NULL, '');"
                                       "INSERT INTO o VALUES('x,y', 'say \"hi\"');"
                                       "INSERT INTO o VALUES('two\nlines', 'caf\xC3\xA9');");
    // Only reports the failure; the path is returned all the same, not yet quoted for the shell.
    EXPECT_EQ(0, made.status) << made.err;
    return path;
}

} // namespace

TEST(V2Cli, OutputModes)
{
    ScratchDir dir;
    const std::string path = Quoted(MakeOddValues(dir));
    const std::string query = Quoted("SELECT a, b FROM o ORDER BY rowid");
    // In plain output the NULL and the empty text of the first row look alike: nothing on either
    // side of the bar.
    EXPECT_EQ("|\nx,y|say \"hi\"\ntwo\nlines|caf\xC3\xA9\n", RunProgram(dir, path + " " + query).out);
    EXPECT_EQ("a|b\n|\nx,y|say \"hi\"\ntwo\nlines|caf\xC3\xA9\n", RunProgram(dir, "--header " + path + " " + query).out);
    // CSV prints the column names without being asked and ends its lines with CR LF. A NULL is
    // left empty while an empty text is written as "", so the two can be told apart. Quotes inside
    // a value are doubled, and the line break inside a value stays a bare LF.
    EXPECT_EQ("a,b\r\n,\"\"\r\n\"x,y\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",caf\xC3\xA9\r\n",
              RunProgram(dir, "--csv " + path + " " + query).out);
    // With another separator the comma is an ordinary character, so x,y loses its quotes.
    EXPECT_EQ("a;b\r\n;\"\"\r\nx,y;\"say \"\"hi\"\"\"\r\n\"two\nlines\";caf\xC3\xA9\r\n",
              RunProgram(dir, "--csv --separator ';' " + path + " " + query).out);
    // A result without rows still gets its line of column names.
    EXPECT_EQ("a\tb\r\n", RunProgram(dir, "--csv --separator tab " + path + " " + Quoted("SELECT a, b FROM o WHERE 0")).out);
    EXPECT_EQ(2, RunProgram(dir, "--csv --separator : " + path + " " + query).status);
    // Each statement prints an array of its own, so two queries give two JSON documents one after
    // the other, and the one without rows gives [].
    EXPECT_EQ("[\n{\"a\": null, \"b\": \"\"},\n{\"a\": \"x,y\", \"b\": \"say \\\"hi\\\"\"},\n"
              "{\"a\": \"two\\nlines\", \"b\": \"caf\xC3\xA9\"}\n]\n[]\n",
              RunProgram(dir, "--json " + path + " " + Quoted("SELECT a, b FROM o ORDER BY rowid; SELECT a FROM o WHERE 0")).out);
}

// Rows print as they are read: those before a statement fails stay printed (a JSON array
// closed after them), then the error.
TEST(V2Cli, RowsBeforeAFailureArePrinted)
{
    ScratchDir dir;
    const std::string made = dir.File("made.db"), path = dir.File("v3.db");
    ASSERT_EQ(0, RunProgram(dir, Quoted(made), "CREATE TABLE t(a); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2);"
                                               "INSERT INTO t VALUES(3); VACUUM INTO '" + path + "';").status);
    // The third row asks for more than a value may hold (the rows were copied as texts).
    const std::string query = Quoted("SELECT a, CASE WHEN a = '3' THEN zeroblob(2147483647) END AS b FROM t");
    const ProgramRun list = RunProgram(dir, Quoted(path) + " " + query);
    EXPECT_EQ(1, list.status);
    EXPECT_EQ("1|\n2|\n", list.out);
    EXPECT_EQ("Error: string or blob too big\n", list.err);
    EXPECT_EQ("[\n{\"a\": \"1\", \"b\": null},\n{\"a\": \"2\", \"b\": null}\n]\n",
              RunProgram(dir, "--json " + Quoted(path) + " " + query).out);
}

TEST(V2Cli, CommandLine)
{
    // Help and version touch no file.
    ScratchDir dir;
    const ProgramRun help = RunProgram(dir, "--help");
    EXPECT_EQ(0, help.status);
    // A position of 0 means that the output starts with this text; a text that is not found gives
    // npos and fails too.
    EXPECT_EQ(0u, help.out.find("usage: tabulon-sql [OPTIONS] FILE [SQL]"));
    const ProgramRun version = RunProgram(dir, "--version");
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(0u, version.out.find("tabulon-sql "));
    // An unknown option, and below it a command line without a file, are errors of usage and give
    // 2.
    EXPECT_EQ(2, RunProgram(dir, "--nosuch x.db").status);
    EXPECT_EQ(2, RunProgram(dir, "").status);
    for (const char* made : {"--help", "--version", "--nosuch", "x.db"})
        EXPECT_FALSE(FileExists(dir.File(made))) << made;

    // -- ends the options: a file whose name starts with a dash.
    const ProgramRun dashed = RunProgram(dir, "-- " + Quoted(dir.File("-dash.db")) + " " + Quoted("CREATE TABLE t(a)"));
    EXPECT_EQ(0, dashed.status) << dashed.err;
    EXPECT_TRUE(FileExists(dir.File("-dash.db")));

    // --read-only writes nothing; --bail stops at the first failure.
    const std::string path = CopyFixture(dir, "types");
    const ProgramRun readOnly = RunProgram(dir, "--read-only " + Quoted(path) + " " + Quoted("DELETE FROM typed; SELECT 1"));
    // The refused DELETE sets the status to 1 but does not stop the run, so SELECT 1 still prints.
    // With --bail, further down, the second SELECT prints nothing.
    EXPECT_EQ(1, readOnly.status);
    EXPECT_NE(std::string::npos, readOnly.err.find("Error: attempt to write a readonly database"));
    EXPECT_EQ("1\n", readOnly.out);
    EXPECT_EQ(ReadFile(FixturePath("types.db")), ReadFile(path));
    const ProgramRun bail = RunProgram(dir, "--bail " + Quoted(path) + " " + Quoted("SELECT nosuch FROM typed; SELECT 2"));
    EXPECT_EQ(1, bail.status);
    EXPECT_EQ("", bail.out);
}

// Semicolons inside strings, names, comments and trigger bodies end no statement.
TEST(V2Cli, StatementsEndWhereSqlEndsThem)
{
    ScratchDir dir;
    const std::string path = dir.File("split.db");
    // The deletions stand inside comments; if the program cut the input at their semicolons and
    // ran them, the last SELECT would come back empty. The trigger body holds two traps:
    // semicolons between its statements, and the END of a CASE, which must not be taken for the
    // END of the trigger.
    const ProgramRun run = RunProgram(dir, Quoted(path),
                                      "CREATE TABLE t(a, \"qty;n\");\n"
                                      "CREATE TABLE log(v);\n"
                                      "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
                                      "  INSERT INTO log VALUES(new.a); INSERT INTO log VALUES(CASE WHEN new.a THEN 'x' END);\n"
                                      "END;\n"
                                      "INSERT INTO t VALUES('a;b', 1);\n"
                                      "-- DELETE FROM t; DELETE FROM log;\n"
                                      "/* DELETE FROM t; */\n"
                                      "SELECT a, \"qty;n\" FROM t; -- the rows are shown\n");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("a;b|1\n", run.out);
    // The trigger logs two rows. The first is the value itself; for the second, 'a;b' used as a
    // condition counts as 0, so the CASE has no branch to take and gives NULL, printed as an empty
    // line.
    EXPECT_EQ("a;b\n\n", RunProgram(dir, Quoted(path) + " " + Quoted("SELECT v FROM log ORDER BY rowid")).out);
    // The stored text keeps its line breaks and stops at END, without the semicolon that closed
    // the statement.
    EXPECT_EQ("CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
              "  INSERT INTO log VALUES(new.a); INSERT INTO log VALUES(CASE WHEN new.a THEN 'x' END);\nEND\n",
              RunProgram(dir, Quoted(path) + " " + Quoted("SELECT sql FROM sqlite_master WHERE type = 'trigger'")).out);
}

// The text is one call of the 2.8 engine, as it is for the connection: change_count()
// counts the rows of every statement before it, and a statement cut short before its
// semicolon is reported near the semicolon (near its last word at the end of the text).
TEST(V2Cli, TheTextIsOneCallOfTheEngine)
{
    ScratchDir dir;
    const std::string path = Quoted(dir.File("one.db"));
    const struct {
        const char* sql;
        const char* out;
        const char* err;
    } cases[] = {
        {"CREATE TABLE t(a); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2); UPDATE t SET a = a + 1;"
         "SELECT change_count();", "4\n", ""},
        {"SELECT change_count()", "0\n", ""},
        {"DELETE FROM t WHERE a = 2; SELECT a FROM t WHERE a=; SELECT change_count()", "1\n",
         "Error: near \";\": syntax error\n"},
        {"SELECT a FROM t WHERE a=", "", "Error: near \"=\": syntax error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const ProgramRun run = RunProgram(dir, path, c.sql);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(c.err, run.err);
    }
}

// Every trigger case of the grammar corpus, run as a user runs it, gets the engine's verdict.
TEST(V2Cli, TriggerCasesOfTheGrammarCorpus)
{
    ScratchDir dir;
    const std::string base = dir.File("base.db");
    ASSERT_EQ(0, RunProgram(dir, Quoted(base), "CREATE TABLE t(a,b,c); CREATE TABLE u(x,y); CREATE VIEW w AS SELECT a,b FROM t;").status);
    const std::string path = dir.File("case.db");
    // The engine took the quoted name for another; a working copy cannot hold two triggers of one name.
    const std::string twoOfOneName =
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END ; CREATE TRIGGER \"tr\" AFTER INSERT ON t BEGIN SELECT 1; END";
    int cases = 0;
    for (const GrammarVerdict& verdict : LoadGrammarVerdicts()) {
        if (verdict.sql.find("TRIGGER") == std::string::npos || verdict.sql == twoOfOneName)
            continue;
        ++cases;
        SCOPED_TRACE(verdict.sql);
        // Each case starts from a fresh copy of the base file, so a trigger created by one case
        // cannot clash with the name used in the next.
        WriteFile(path, ReadFile(base));
        // With --bail the run stops at the first failure, so standard error holds one message at
        // most and can be compared as a whole.
        const ProgramRun run = RunProgram(dir, "--bail " + Quoted(path), verdict.sql);
        EXPECT_EQ(verdict.ok ? "" : "Error: " + verdict.engineMessage + "\n", run.err);
    }
    // Keeps the test from passing without having tested anything, should the corpus come back
    // empty or the filter above match too little.
    EXPECT_GT(cases, 30);
}

// --check prints the integrity check's rows; its exit status tells a sound file.
TEST(V2Cli, CheckPrintsOkOrTheProblems)
{
    ScratchDir dir;
    const ProgramRun sound = RunProgram(dir, "--check " + Quoted(CopyFixture(dir, "indexes")));
    EXPECT_EQ(0, sound.status) << sound.err;
    EXPECT_EQ("ok\n", sound.out);

    std::string bytes = ReadFile(FixturePath("types.db"));
    // Adds one page of zeros. The fixture has three pages, so the new one is page 4, and no tree
    // or free list leads to it.
    bytes.append(1024, '\0');
    WriteFile(dir.File("grown.db"), bytes);
    const ProgramRun damaged = RunProgram(dir, "--check " + Quoted(dir.File("grown.db")));
    EXPECT_EQ(1, damaged.status);
    EXPECT_EQ("*** in database main ***\nPage 4 is never used\n", damaged.out);
    // --check takes no SQL: together they are an error of usage, so the status is 2 and not the 1
    // of a damaged file.
    EXPECT_EQ(2, RunProgram(dir, "--check " + Quoted(dir.File("grown.db")) + " 'SELECT 1'").status);
}

// A journal a writer that died left: the check sees the file as the engine does once it
// has played the journal back, and says so; neither file is touched.
TEST(V2Cli, CheckPlaysAHotJournalBackInMemory)
{
    for (const char* fixture : {"hot-insert", "hot-update"}) {
        SCOPED_TRACE(fixture);
        ScratchDir dir;
        const std::string path = CopyFixture(dir, fixture);
        const ProgramRun run = RunProgram(dir, "--check " + Quoted(path));
        EXPECT_EQ(0, run.status) << run.out;
        EXPECT_EQ("ok\n", run.out.substr(0, 40));
        EXPECT_NE(std::string::npos, run.err.find("the journal " + path + "-journal of a change another program did "
                                                  "not finish was found"))
            << run.err;
        EXPECT_EQ(ReadFile(FixturePath(std::string(fixture) + ".db")), ReadFile(path));
        EXPECT_EQ(ReadFile(FixturePath(std::string(fixture) + ".db-journal")), ReadFile(path + "-journal"));
    }
}

// Something other than a file at the journal's path is refused at once, never waited on
// (a FIFO would block an open until another program wrote to it).
TEST(V2Cli, JournalPathThatIsNoFileIsRefused)
{
    struct Case {
        const char* what;
        std::function<int(const std::string&)> make;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& journal) { return mkfifo(journal.c_str(), 0600); }},
        {"folder", [](const std::string& journal) { return mkdir(journal.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = CopyFixture(dir, "types");
        ASSERT_EQ(0, c.make(path + "-journal"));
        const std::string refusal = "the journal " + path + "-journal is not a regular file";
        for (const std::string& arguments : {"--timeout 100 " + Quoted(path) + " 'SELECT count(*) FROM typed'",
                                             "--check " + Quoted(path)}) {
            // Bounded, so that a run that waits fails instead of stopping the tests.
            const ProgramRun run = RunProgram(dir, arguments, "", 10);
            EXPECT_EQ(1, run.status) << arguments;
            EXPECT_EQ("", run.out);
            EXPECT_EQ(0u, run.err.find("Error: " + refusal)) << run.err;
        }
        EXPECT_EQ(ReadFile(FixturePath("types.db")), ReadFile(path));
    }
}

// A damaged file: the plain open fails and points to --rescue, which reads what it can.
TEST(V2Cli, RescueReadsWhatADamagedFileStillHolds)
{
    ScratchDir dir;
    std::string bytes = ReadFile(FixturePath("types.db"));
    // Two pages remain. Page 2 holds sqlite_master, so the schema can still be read while the rows
    // of typed cannot.
    bytes.resize(2 * 1024);  // the table's page is gone
    WriteFile(dir.File("cut.db"), bytes);
    const std::string query = Quoted("SELECT count(*) FROM sqlite_master; SELECT count(*) FROM typed");
    const ProgramRun plain = RunProgram(dir, Quoted(dir.File("cut.db")) + " " + query);
    EXPECT_EQ(1, plain.status);
    EXPECT_NE(std::string::npos, plain.err.find("--rescue reads what can still be read")) << plain.err;
    const ProgramRun rescued = RunProgram(dir, "--rescue " + Quoted(dir.File("cut.db")) + " " + query);
    EXPECT_EQ(0, rescued.status) << rescued.err;
    // The schema still lists its one table, and that table now counts 0 rows. The loss is told on
    // standard error, so standard output carries only the results, and the status is 0 although
    // data is gone.
    EXPECT_EQ("1\n0\n", rescued.out);
    EXPECT_EQ(0u, rescued.err.find("Opened for rescue, read-only")) << rescued.err;
    EXPECT_NE(std::string::npos, rescued.err.find("table typed: its root page cannot be read, so all its rows are lost"))
        << rescued.err;
    // Neither the failed open nor the rescue may touch the damaged file.
    EXPECT_EQ(bytes, ReadFile(dir.File("cut.db")));
}

// --to-v3 writes and reports, --dump prints SQL that another run takes back in.
TEST(V2Cli, ConvertsAndDumps)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "types");
    const std::string out = dir.File("types-v3.db");
    const ProgramRun converted = RunProgram(dir, "--to-v3 " + Quoted(out) + " " + Quoted(path));
    EXPECT_EQ(0, converted.status) << converted.err;
    EXPECT_EQ(0u, converted.out.find("Wrote the version-3 file " + out + ": 1 table,")) << converted.out;
    // The text 007 sits in a column of integers, where the version-3 file holds the number 7; the
    // report shows such changes by column with an example.
    EXPECT_NE(std::string::npos, converted.out.find("  typed.i: 1 value, e.g. '007' -> 7\n")) << converted.out;
    const ProgramRun again = RunProgram(dir, "--keep-text --to-v3 " + Quoted(out) + " " + Quoted(path));
    // The file from the first conversion is in the way and is not overwritten. This is a failure
    // of the work, status 1, while the two calls below combine options that do not go together and
    // get 2.
    EXPECT_EQ(1, again.status);
    EXPECT_EQ("Error: " + out + " already exists\n", again.err);
    EXPECT_EQ(2, RunProgram(dir, "--keep-text " + Quoted(path)).status);
    EXPECT_EQ(2, RunProgram(dir, "--dump --to-v3 " + Quoted(out) + " " + Quoted(path)).status);

    const ProgramRun dumped = RunProgram(dir, "--dump " + Quoted(path));
    EXPECT_EQ(0, dumped.status) << dumped.err;
    EXPECT_EQ(0u, dumped.out.find("BEGIN TRANSACTION;\nCREATE TABLE typed(\n"));
    const ProgramRun rebuilt = RunProgram(dir, Quoted(dir.File("rebuilt.db")), dumped.out);
    EXPECT_EQ(0, rebuilt.status) << rebuilt.err;
    // The dump is read into a new file and that file is dumped again. Equal texts mean that
    // whatever a dump shows survives the round trip.
    EXPECT_EQ(dumped.out, RunProgram(dir, "--dump " + Quoted(dir.File("rebuilt.db"))).out);
    EXPECT_EQ(ReadFile(FixturePath("types.db")), ReadFile(path));
}

// A table SQLite 3 cannot hold is told when the file opens; the dump and the
// conversion, which would lack it, fail.
TEST(V2Cli, WhatCannotBeHeldFailsTheDumpAndTheConversion)
{
    ScratchDir dir;
    const std::string path = dir.File("wide.db");
    WriteFile(path, MakeTestImage({WideTestTable()}));
    const std::string told = "table wide: it has 2001 columns, and SQLite 3 holds at most 2000 in a table\n"
                             "the file is open read-only, so that nothing stored in it is lost\n";
    const ProgramRun dumped = RunProgram(dir, "--dump " + Quoted(path));
    EXPECT_EQ(1, dumped.status);
    EXPECT_EQ("", dumped.out);
    EXPECT_EQ(told + "Error: the dump would lack what SQLite 3 cannot hold: table wide: it has 2001 columns, and "
                     "SQLite 3 holds at most 2000 in a table\n",
              dumped.err);
    const ProgramRun converted = RunProgram(dir, "--to-v3 " + Quoted(dir.File("wide-v3.db")) + " " + Quoted(path));
    EXPECT_EQ(1, converted.status);
    EXPECT_NE(std::string::npos, converted.err.find("Error: the copy would lack what SQLite 3 cannot hold: table wide"))
        << converted.err;
    EXPECT_FALSE(FileExists(dir.File("wide-v3.db")));
}

// --encoding: rows print in UTF-8 and the SQL given is stored in the encoding.
TEST(V2Cli, ReadsAndTypesInTheEncodingGiven)
{
    ScratchDir dir;
    const std::string path = Quoted(dir.File("cyrillic.db"));
    // "Привет" in Windows-1251: bytes that are no UTF-8 pass as they are.
    EXPECT_EQ(0, RunProgram(dir, path, "CREATE TABLE t(a); INSERT INTO t VALUES('\xCF\xF0\xE8\xE2\xE5\xF2');").status);
    const ProgramRun typed = RunProgram(dir, "--encoding WINDOWS-1251 " + path,
                                        "INSERT INTO t VALUES('Ёлка'); SELECT a FROM t ORDER BY rowid;");
    EXPECT_EQ(0, typed.status) << typed.err;
    // The first row was stored as raw bytes and the second typed in UTF-8 in this run; both print
    // as UTF-8, so the conversion works in both directions.
    EXPECT_EQ("Привет\nЁлка\n", typed.out);
    // Without the option the stored bytes come out unchanged. They show that the typed word was
    // stored with one byte per letter, like the first row.
    EXPECT_EQ("\xCF\xF0\xE8\xE2\xE5\xF2\n\xA8\xEB\xEA\xE0\n", RunProgram(dir, path + " 'SELECT a FROM t ORDER BY rowid'").out);
    const ProgramRun refused = RunProgram(dir, "--encoding WINDOWS-1251 " + path + " " + Quoted("INSERT INTO t VALUES('日')"));
    // A character that the encoding lacks fails the statement with status 1 and is not replaced by
    // a substitute. An encoding that is not known at all is an error of usage, status 2.
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("Error: the character '日' cannot be written in WINDOWS-1251\n", refused.err);
    const ProgramRun unknown = RunProgram(dir, "--encoding NO-SUCH " + path + " 'SELECT 1'");
    EXPECT_EQ(2, unknown.status);
    EXPECT_EQ(0u, unknown.err.find("tabulon-sql: unknown text encoding: NO-SUCH\n"));
}

// --import: a new table named by the first line; an existing one takes every line
// (--header skips the first), values by position; a fault imports nothing.
TEST(V2Cli, ImportsCsvFiles)
{
    ScratchDir dir;
    const std::string path = Quoted(dir.File("import.db"));
    const std::string csv = dir.File("people.csv");
    WriteFile(csv, "name;age\r\nAnn;30\r\n\"Bob; Jr\";\r\n");
    const ProgramRun made = RunProgram(dir, "--separator ';' --empty-null --import " + Quoted(csv) + " people " + path);
    EXPECT_EQ(0, made.status) << made.err;
    EXPECT_EQ("2 rows imported into people\n", made.out);
    const ProgramRun again = RunProgram(dir, "--separator ';' --header --import " + Quoted(csv) + " people " + path);
    EXPECT_EQ("2 rows imported into people\n", again.out);
    EXPECT_EQ("Ann|30\nBob; Jr|NULL\nAnn|30\nBob; Jr|''\n",
              RunProgram(dir, path + " " + Quoted("SELECT name, quote(age) FROM people ORDER BY rowid")).out);
    const std::string before = ReadFile(dir.File("import.db"));
    const ProgramRun wrong = RunProgram(dir, "--import " + Quoted(csv) + " people " + path);
    EXPECT_EQ(1, wrong.status);
    EXPECT_EQ("Error: line 1, column 2: the line has 1 value, people has 2 columns: none for age\n", wrong.err);
    EXPECT_EQ(before, ReadFile(dir.File("import.db")));
    EXPECT_EQ(2, RunProgram(dir, "--import " + Quoted(csv) + " " + path).status);

    // The CSV text's encoding, read through iconv into UTF-8: "город\nМосква".
    const std::string cyrillic = dir.File("cities.csv");
    WriteFile(cyrillic, "\xE3\xEE\xF0\xEE\xE4\n\xCC\xEE\xF1\xEA\xE2\xE0\n");
    const ProgramRun encoded = RunProgram(dir, "--csv-encoding WINDOWS-1251 --import " + Quoted(cyrillic) + " cities " + path);
    EXPECT_EQ(0, encoded.status) << encoded.err;
    EXPECT_EQ("Москва\n", RunProgram(dir, path + " " + Quoted("SELECT \"город\" FROM cities")).out);
}
