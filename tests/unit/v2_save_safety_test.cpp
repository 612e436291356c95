// Saving is safe: other programs' locks and writes are respected, and a save that
// fails or is killed at any moment leaves the previous content (or the new one).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/pages/file.h"
#include "db/v2/pages/journal_writer.h"
#include "db/v2/store/store.h"
#include "test_support.h"
#include "v2_save_check.h"

namespace {

std::string Query(dbConnection& connection, const std::string& sql)
{
    dbResult result(&connection);
    if (!result.Query(dbText(sql)))
        return "Error: " + dbBytes(result.GetError());
    std::string out;
    for (int row = 0; row < result.GetRowCount(); ++row)
        for (int column = 0; column < result.GetColumnCount(); ++column)
            out += std::string(out.empty() ? "" : "|") + (result.GetCell(row, column) ? result.GetCell(row, column) : "");
    return out;
}

v2test::ExpectedFile Content(const std::string& path)
{
    std::string problems;
    const v2test::StoredFile file = v2test::ReadStoredFile(path, problems, false);
    EXPECT_EQ("", problems);
    return v2test::ContentOf(file);
}

// A child process that holds the 2.8 engine's read lock on the file until told to go.
class ReadLockHolder {
public:
    explicit ReadLockHolder(const std::string& path)
    {
        int ready[2], release[2];
        EXPECT_EQ(0, pipe(ready));
        EXPECT_EQ(0, pipe(release));
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_RDONLY);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            char go;
            if (write(ready[1], &ok, 1) == 1 && read(release[0], &go, 1) >= 0)
                _exit(0);
            _exit(1);
        }
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char ok = '0';
        EXPECT_EQ(1, read(ready[0], &ok, 1));
        EXPECT_EQ('1', ok) << "the child could not lock the file";
        close(ready[0]);
    }
    ~ReadLockHolder()
    {
        close(m_release);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
};

TEST(V2SaveSafety, AReaderInAnotherProcessKeepsTheFileAsItIs)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "types");
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    connection.SetTimeout(2000);
    {
        ReadLockHolder reader(path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ("Error: " + std::string(v2::kLockedMessage), Query(connection, "DELETE FROM typed"));
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GT(waited, 1.5);
        EXPECT_LT(waited, 5.0);
        EXPECT_TRUE(before == ReadFile(path)) << "the file changed";
        EXPECT_EQ("9", Query(connection, "SELECT count(*) FROM typed")) << "the working copy shows the file again";
    }
    EXPECT_EQ("", Query(connection, "DELETE FROM typed WHERE rowid > 1"));
    EXPECT_EQ("1", Query(connection, "SELECT count(*) FROM typed"));
    EXPECT_EQ(1u, Content(path).tables.at("typed").size());
}

TEST(V2SaveSafety, AFileChangedByAnotherProgramIsNotOverwritten)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "types");
    const std::string other = ReadFile(FixturePath("rowid.db"));
    dbConnection connection(dbText(path));

    // Inside a transaction, and within one Execute run, the file is not read again
    // before the save; the save then finds it changed.
    EXPECT_EQ("", Query(connection, "BEGIN; DELETE FROM typed"));
    RewriteBehindTheProgram(path, other);
    EXPECT_EQ("Error: the database file was changed by another program", Query(connection, "COMMIT"));
    EXPECT_TRUE(other == ReadFile(path)) << "the file changed";
    EXPECT_EQ("10", Query(connection, "SELECT count(*) FROM ipk")) << "the working copy shows the other program's file";

    connection.BeginBatch();
    EXPECT_EQ("", Query(connection, "DELETE FROM ipk"));
    RewriteBehindTheProgram(path, ReadFile(FixturePath("types.db")));
    wxString error;
    EXPECT_FALSE(connection.EndBatch(error));
    EXPECT_EQ("the database file was changed by another program", dbBytes(error));
    EXPECT_TRUE(ReadFile(FixturePath("types.db")) == ReadFile(path)) << "the file changed";
    EXPECT_EQ("9", Query(connection, "SELECT count(*) FROM typed"));
}

// Each step of writing fails once; the file keeps its content, no journal stays behind,
// and the working copy shows the file again.
TEST(V2SaveSafety, AWriteThatFailsLeavesThePreviousContent)
{
    struct Case {
        const char* what;
        v2::WriteFaults faults;
        const char* message;
    };
    auto faults = [](int page, bool journal, int sync, bool restore) {
        v2::WriteFaults f;
        f.failPageWrite = page;
        f.failJournalWrite = journal;
        f.failSync = sync;
        f.failRestore = restore;
        return f;
    };
    const Case cases[] = {
        {"the first page", faults(1, false, 0, false), "disk I/O error: Input/output error"},
        {"a page half way", faults(40, false, 0, false), "disk I/O error: Input/output error"},
        {"the journal", faults(0, true, 0, false), "disk I/O error writing the journal: Input/output error"},
        {"the journal's sync", faults(0, false, 1, false), "disk I/O error syncing the journal: Input/output error"},
        {"the database's sync", faults(0, false, 4, false), "disk I/O error: Input/output error"},
        // The old pages cannot be put back at once: the journal stays, and reading
        // the file again rolls it back.
        {"a page and the restore", faults(40, false, 0, true),
         "disk I/O error: Input/output error; the previous content could not be put back at once (disk I/O error: "
         "Input/output error), its journal is kept to be rolled back when the file is next opened"},
    };
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "vacuumed");
    const std::string before = ReadFile(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v2::Store store;
        std::string error;
        ASSERT_TRUE(store.Open(path, error)) << error;
        store.SetWriteFaults(c.faults);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(store.Handle(), "UPDATE stock SET qty = qty + 1", nullptr, nullptr, nullptr));
        EXPECT_FALSE(store.Save(error));
        EXPECT_EQ(c.message, error);
        EXPECT_TRUE(before == ReadFile(path)) << "the file changed";
        EXPECT_FALSE(FileExists(path + "-journal"));
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(store.Handle(), "SELECT sum(qty) FROM stock", -1, &statement, nullptr));
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
        const std::string sum = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        dbConnection fresh(dbText(path));
        EXPECT_EQ(sum, Query(fresh, "SELECT sum(qty) FROM stock")) << "the working copy was read again";
    }
}

// A child process opens the file, changes every row and saves; it is killed at a
// random moment of that. Each time the file, after the reader rolls back what the
// journal holds, has either the old or the new content.
// The vacuumed fixture, or the same with a table of filler rows that makes it a file
// of more than 4 MB.
std::string VacuumedFile(bool large)
{
    const std::string original = ReadFile(FixturePath("vacuumed.db"));
    if (!large)
        return original;
    ScratchDir dir;
    const std::string path = dir.File("large.db");
    WriteFile(path, original);
    {
        dbConnection maker(dbText(path));
        std::string filler = "CREATE TABLE filler(x); INSERT INTO filler VALUES('" + std::string(600, 'f') + "');";
        for (int i = 0; i < 13; ++i)
            filler += "INSERT INTO filler SELECT x FROM filler;";
        EXPECT_EQ("", QueryRows(maker, filler));
    }
    const std::string bytes = ReadFile(path);
    EXPECT_GT(bytes.size(), size_t(4) << 20);
    return bytes;
}

// A large file with every third filler row deleted, for VACUUM to compact.
std::string FragmentedFile()
{
    ScratchDir dir;
    const std::string path = dir.File("fragmented.db");
    WriteFile(path, VacuumedFile(true));
    {
        dbConnection maker(dbText(path));
        EXPECT_EQ("", QueryRows(maker, "DELETE FROM filler WHERE rowid % 3 = 0"));
    }
    return ReadFile(path);
}

// keepsRows: the change leaves every row as it is (VACUUM): the file must then hold
// exactly the old bytes or the new ones.
void KillDuringSave(const std::string& original, const char* kChange, bool keepsRows = false)
{
    ScratchDir dir;
    const std::string path = dir.File("crash.db");

    // Runs the change in a child; kills it after delay (none: lets it finish). Returns
    // the time from its start of saving to its end.
    auto run = [&](std::chrono::microseconds delay, bool kill) {
        int ready[2];
        EXPECT_EQ(0, pipe(ready));
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            dbConnection connection(dbText(path));
            const char go = connection.IsOpen() ? '1' : '0';
            if (write(ready[1], &go, 1) != 1)
                _exit(2);
            dbResult result(&connection);
            _exit(result.Query(kChange) ? 0 : 1);
        }
        close(ready[1]);
        char go = '0';
        EXPECT_EQ(1, read(ready[0], &go, 1));
        close(ready[0]);
        const auto start = std::chrono::steady_clock::now();
        if (kill) {
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!kill) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    };

    WriteFile(path, original);
    const v2test::ExpectedFile before = Content(path);
    const std::chrono::microseconds whole = run({}, false);
    const v2test::ExpectedFile after = Content(path);
    const std::string afterBytes = ReadFile(path);
    if (keepsRows) {
        ASSERT_EQ("", v2test::Differences(before, after));
        ASSERT_FALSE(afterBytes == original);
    } else {
        ASSERT_NE("", v2test::Differences(before, after));
    }

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> moment(0, whole.count() * 5 / 4);
    int old = 0, changed = 0;
    for (int i = 0; i < 40; ++i) {
        WriteFile(path, original);
        unlink((path + "-journal").c_str());
        run(std::chrono::microseconds(moment(random)), true);
        v2::Store reader;  // opening rolls a hot journal back
        std::string error;
        ASSERT_TRUE(reader.Open(path, error)) << error;
        const v2test::ExpectedFile now = Content(path);
        const std::string bytes = keepsRows ? ReadFile(path) : std::string();
        const bool isOld = keepsRows ? bytes == original : v2test::Differences(before, now).empty();
        const bool isNew = keepsRows ? bytes == afterBytes : v2test::Differences(after, now).empty();
        EXPECT_TRUE(isOld || isNew) << "kill " << i;
        old += isOld;
        changed += isNew;
    }
    std::printf("save of %ld us killed 40 times: old content %d, new content %d\n", long(whole.count()), old, changed);
}

// Small and large files alike: rows changed and deleted, an index and a table made.
TEST(V2SaveSafety, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewContent)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "a file of more than 4 MB" : "a small file");
        KillDuringSave(VacuumedFile(large),
                       "UPDATE stock SET qty = qty * 2, descr = descr || ' more'; DELETE FROM stock WHERE rowid % 5 = 0;"
                       "CREATE INDEX by_qty ON stock(qty); CREATE TABLE extra(a UNIQUE); INSERT INTO extra VALUES(1)");
    }
}

// Work on more pages than the page cache holds writes pages into the file before the
// commit, and VACUUM rebuilds the whole file: killed at any moment, each leaves the old
// content or the new one too.
TEST(V2SaveSafety, BulkWorkKilledAtAnyMomentLeavesTheOldOrTheNewContent)
{
    {
        SCOPED_TRACE("a 10% UPDATE of a file of more than 4 MB, beyond a page cache of 100 pages");
        KillDuringSave(VacuumedFile(true),
                       "PRAGMA cache_size = 100; UPDATE filler SET x = x || 'y' WHERE rowid % 10 = 0");
    }
    {
        SCOPED_TRACE("VACUUM of a file of more than 4 MB");
        KillDuringSave(FragmentedFile(), "VACUUM", true);
    }
}

// What the page cache cannot hold goes into the file early, the originals into the
// journal first: a rollback then puts every byte back, and the cache stays its size.
TEST(V2SaveSafety, AChangeLargerThanThePageCacheIsWrittenEarlyAndRolledBack)
{
    ScratchDir dir;
    const std::string path = dir.File("large.db");
    const std::string original = VacuumedFile(true);
    WriteFile(path, original);
    dbConnection connection(dbText(path));
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        EXPECT_EQ("", Query(connection, "PRAGMA cache_size = 50; BEGIN; UPDATE filler SET x = upper(x) WHERE rowid % 10 = 0"));
        EXPECT_FALSE(original == ReadFile(path)) << "nothing was written early";
        EXPECT_TRUE(FileExists(path + "-journal"));
        EXPECT_EQ("", Query(connection, commit ? "COMMIT" : "ROLLBACK"));
        EXPECT_FALSE(FileExists(path + "-journal"));
        dbConnection fresh(dbText(path));
        EXPECT_EQ(commit ? "819" : "0", Query(fresh, "SELECT count(*) FROM filler WHERE x = upper(x)"));
        if (!commit) {
            EXPECT_TRUE(original == ReadFile(path)) << "the rollback left changes";
        }
    }
}

} // namespace
