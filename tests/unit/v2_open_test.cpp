// Opening files as version-2 databases: what is refused, and with which message.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "test_support.h"
#include "v2_test_image.h"

namespace {

// The bytes are a std::string so that they can hold zero bytes, and error is the whole message
// expected, not a part of it.
struct RefusedFile {
    const char* name;
    std::string bytes;
    const char* error;
};

std::string WithFormat(int format)
{
    std::string bytes = ReadFile(FixturePath("types.db"));
    bytes[64] = char(format);  // the file format number, little-endian
    return bytes;
}

TEST(V2Open, RefusedFilesAreLeftAlone)
{
    const std::string types = ReadFile(FixturePath("types.db"));
    std::string badMagic = types;
    // The bytes before offset 48 stay as they were, so the file still begins like a real one and
    // the changed number alone must cause the refusal.
    badMagic[48] = 0x29;
    const RefusedFile cases[] = {
        // The 2.8 engine takes a non-empty file shorter than a page for an empty
        // database and overwrites it at the first write; refusing it loses nothing.
        {"a header without a whole page", types.substr(0, 100), "file is encrypted or is not a database"},
        {"a short text", "hello", "file is encrypted or is not a database"},
        {"a page of something else", std::string(4096, 'x'), "file is encrypted or is not a database"},
        {"a wrong magic number", badMagic, "file is encrypted or is not a database"},
        {"a newer file format", WithFormat(5), "unsupported file format"},
    };
    for (const RefusedFile& refused : cases) {
        SCOPED_TRACE(refused.name);
        ScratchDir dir;
        const std::string path = dir.File("file.db");
        WriteFile(path, refused.bytes);
        dbConnection connection(path);
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_EQ(refused.error, dbBytes(connection.GetError()));
        EXPECT_EQ(refused.bytes, ReadFile(path));
    }
}

TEST(V2Open, FolderIsNoDatabase)
{
    ScratchDir dir;
    dbConnection connection(dir.Path());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ("unable to open database: " + dir.Path(), dbBytes(connection.GetError()));
}

TEST(V2Open, EmptyFileIsAnEmptyDatabase)
{
    ScratchDir dir;
    const std::string path = dir.File("empty.db");
    WriteFile(path, "");
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    dbResult result(&connection);
    EXPECT_TRUE(result.Query("SELECT count(*) FROM sqlite_master"));
    EXPECT_STREQ("0", result.GetCell(0, 0));
    // Opening and querying must not write a first page: the file is still 0 bytes long.
    EXPECT_EQ("", ReadFile(path));
}

// Files keep the byte order of the machine that made them; both read the same.
TEST(V2Open, BothByteOrdersReadAlike)
{
    // The number before each row's cells is its rowid. The id cell is null because an integer
    // primary key takes its value from the rowid, so the query below gives -5, 3 and 70000. These
    // cover a negative id, a small one and one that needs more than 16 bits.
    const std::vector<TestTable> tables = {
        {"CREATE TABLE t(id integer primary key, name text, n)", "t",
         {{-5, {kTestNull, "minus five", "007"}}, {3, {kTestNull, "", kTestNull}}, {70000, {kTestNull, "x", "1.50"}}}},
    };
    for (v2::ByteOrder order : {v2::ByteOrder::Little, v2::ByteOrder::Big}) {
        SCOPED_TRACE(order == v2::ByteOrder::Little ? "little-endian" : "big-endian");
        ScratchDir dir;
        const std::string path = dir.File("order.db");
        // Bytes after the last whole page are no part of the database.
        WriteFile(path, MakeTestImage(tables, order) + "tail");
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
        EXPECT_EQ("", dbBytes(connection.GetWarnings()));
        dbResult result(&connection);
        // The n IS NULL column tells a null from an empty text. ORDER BY id fixes the row numbers
        // used below: row 0 is -5, row 1 is 3 and row 2 is 70000.
        ASSERT_TRUE(result.Query("SELECT id, name, n IS NULL, n FROM t ORDER BY id")) << dbBytes(result.GetError());
        ASSERT_EQ(3, result.GetRowCount());
        EXPECT_STREQ("-5", result.GetCell(0, 0));
        EXPECT_STREQ("minus five", result.GetCell(0, 1));
        EXPECT_STREQ("007", result.GetCell(0, 3));  // a column without a type keeps the text
        EXPECT_STREQ("", result.GetCell(1, 1));
        EXPECT_STREQ("1", result.GetCell(1, 2));
        EXPECT_STREQ("70000", result.GetCell(2, 0));
    }
}

// File permissions do not bind root, which the tests may run as: then the checks
// run in a child process that has given up root.
void RunWithoutRoot(const std::string& dir, const std::function<void()>& checks)
{
    if (geteuid() != 0) {
        checks();
        return;
    }
    // The user the child changes to must be able to enter the folder to reach the file; 0755 lets
    // others in but does not let them create files there.
    ASSERT_EQ(0, chmod(dir.c_str(), 0755));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t nobody = 65534;
        // The group goes first, because once the user id is given up the process may no longer
        // change its group. Exit code 2 tells this failure from failed checks, which give 1.
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        checks();
        // Failures recorded in the child do not reach the parent's copy of the test state, so they
        // are passed on as the exit code. Ending here also keeps the child from going on with the
        // caller's test.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the checks failed in the child process";
}

TEST(V2Open, FileWithoutWritePermissionOpensReadOnly)
{
    ScratchDir dir;
    const std::string path = dir.File("locked.db");
    const std::string bytes = ReadFile(FixturePath("types.db"));
    WriteFile(path, bytes);
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    // The checks may run in a forked child: they can read the captured variables, but what they
    // change in memory is lost to the code after the call. Only the exit code and the files on
    // disk carry over.
    RunWithoutRoot(dir.Path(), [&] {
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
        EXPECT_TRUE(connection.IsReadOnly());
        dbResult result(&connection);
        EXPECT_TRUE(result.Query("SELECT count(*) FROM typed"));
        EXPECT_FALSE(result.Query("DELETE FROM typed"));
        EXPECT_EQ("attempt to write a readonly database", dbBytes(result.GetError()));
        // The refused DELETE must leave the connection usable and all nine rows in place.
        EXPECT_TRUE(result.Query("SELECT count(*) FROM typed"));
        EXPECT_STREQ("9", result.GetCell(0, 0));
    });
    EXPECT_EQ(bytes, ReadFile(path));
}

TEST(V2Open, ReadOnlyFileWithAHotJournalIsRefusedUntouched)
{
    ScratchDir dir;
    const std::string path = dir.File("hot.db");
    const std::string bytes = ReadFile(FixturePath("hot-insert.db"));
    const std::string journal = ReadFile(FixturePath("hot-insert.db-journal"));
    WriteFile(path, bytes);
    WriteFile(path + "-journal", journal);
    // Rolling the journal back means writing the database file, which this mode forbids, so
    // opening has to fail rather than show a half-made change.
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    RunWithoutRoot(dir.Path(), [&] {
        dbConnection connection(path);
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_NE(std::string::npos, dbBytes(connection.GetError()).find("unfinished change"))
            << dbBytes(connection.GetError());
    });
    EXPECT_EQ(bytes, ReadFile(path));
    EXPECT_EQ(journal, ReadFile(path + "-journal"));
}

// A file opened read-only stays so when another program puts a new file in its place.
TEST(V2Open, ReadOnlyStaysReadOnlyWhenTheFileIsReplaced)
{
    ScratchDir dir;
    const std::string path = dir.File("replaced.db");
    WriteFile(path, ReadFile(FixturePath("types.db")));
    dbConnection connection("");
    // The file's permissions are not restricted here, so it is the second argument that makes the
    // connection read-only, unlike in the tests above.
    ASSERT_TRUE(connection.Open(path, true)) << dbBytes(connection.GetError());
    const std::string replacement = ReadFile(FixturePath("rowid.db"));
    WriteFile(dir.File("new.db"), replacement);
    // The rename puts another file under the same name without changing the old file's bytes, so a
    // descriptor opened earlier would still refer to the old one.
    ASSERT_EQ(0, rename(dir.File("new.db").c_str(), path.c_str()));

    dbResult result(&connection);
    EXPECT_TRUE(result.Query("SELECT count(*) FROM sqlite_master")) << dbBytes(result.GetError());
    EXPECT_FALSE(result.Query("CREATE TABLE added(a)"));
    EXPECT_EQ("attempt to write a readonly database", dbBytes(result.GetError()));
    EXPECT_TRUE(connection.IsReadOnly());
    EXPECT_EQ(replacement, ReadFile(path));
}

// The file's journal is the 2.8 engine's to write: a copy or an attached database
// there would pass for a hot journal.
TEST(V2Open, NoStatementWritesTheFileOrItsJournal)
{
    ScratchDir dir;
    const std::string path = dir.File("open.db");
    const std::string bytes = ReadFile(FixturePath("types.db"));
    WriteFile(path, bytes);
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    dbResult result(&connection);
    const std::string journal = path + "-journal";
    for (const std::string& sql : {"VACUUM INTO '" + journal + "'", "VACUUM INTO '" + path + "'",
                                   "ATTACH 'file:" + journal + "?mode=rwc' AS j"}) {
        EXPECT_FALSE(result.Query(dbText(sql))) << sql;
        EXPECT_FALSE(FileExists(journal)) << sql;
    }
    // The file under a second name is the same file, as to the 2.8 engine: reading
    // through it writes nothing.
    EXPECT_TRUE(result.Query(dbText("ATTACH '" + path + "' AS j; SELECT count(*) FROM j.typed")))
        << dbBytes(result.GetError());
    EXPECT_FALSE(FileExists(journal));
    EXPECT_EQ(bytes, ReadFile(path));
}

} // namespace
