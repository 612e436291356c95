// A version-2 file shared with other programs: writers waiting for a lock take turns,
// what changes nothing leaves the file alone, and what the format cannot hold or
// where no file can live is refused by name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/store/store.h"
#include "test_support.h"

namespace {

// Runs tabulon-sql on the file in a process of its own; its pid.
pid_t StartWriter(const std::string& path, const std::string& sql)
{
    const pid_t child = fork();
    if (child == 0) {
        execl(TABULON_SQL_PROGRAM, TABULON_SQL_PROGRAM, path.c_str(), sql.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

int ExitStatus(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// large: the file is big enough to be served by its pages in the writers.
void WritersBehindAReader(bool large)
{
    ScratchDir dir;
    const std::string path = dir.File("shared.db");
    {
        dbConnection maker(dbText(path));
        ASSERT_EQ("", QueryRows(maker, "create table t(a)"));
        if (large) {
            // 8,192 rows of 600 bytes: about 5 MB.
            std::string filler = "create table filler(x); insert into filler values('" + std::string(600, 'f') + "');";
            for (int i = 0; i < 13; ++i)
                filler += "insert into filler select x from filler;";
            ASSERT_EQ("", QueryRows(maker, filler));
        }
    }
    if (large) {
        ASSERT_GE(ReadFile(path).size(), size_t(4) << 20);
    }
    // Another program reads for a second, under the 2.8 engine's read lock.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t reader = fork();
    if (reader == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        const bool locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
        if (write(ready[1], locked ? "1" : "0", 1) != 1)
            _exit(1);
        usleep(1000000);
        _exit(0);
    }
    char locked = 0;
    ASSERT_EQ(1, read(ready[0], &locked, 1));
    ASSERT_EQ('1', locked);
    const pid_t first = StartWriter(path, "insert into t values(1)");
    const pid_t second = StartWriter(path, "insert into t values(2)");
    EXPECT_EQ(0, ExitStatus(first));
    EXPECT_EQ(0, ExitStatus(second));
    EXPECT_EQ(0, ExitStatus(reader));
    close(ready[0]);
    close(ready[1]);
    dbConnection check(dbText(path));
    EXPECT_EQ("1 ; 2", QueryRows(check, "select a from t order by a"));
}

TEST(V2Sharing, WritersWaitingBehindAReaderBothGetTheirTurn)
{
    WritersBehindAReader(false);
}

TEST(V2Sharing, WritersOfALargeFileWaitingBehindAReaderBothGetTheirTurn)
{
    WritersBehindAReader(true);
}

TEST(V2Sharing, WhatChangesNothingLeavesEveryByte)
{
    ScratchDir dir;
    // A file the 2.8 engine wrote, with its old bytes in unused space.
    const std::string path = CopyFixture(dir, "types");
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    for (const char* sql : {"UPDATE typed SET i = i WHERE 0", "UPDATE typed SET i = i", "DELETE FROM typed WHERE 0",
                            "INSERT INTO typed SELECT * FROM typed WHERE 0", "BEGIN; DELETE FROM typed; ROLLBACK",
                            "BEGIN; CREATE TABLE scratch(x); INSERT INTO scratch VALUES(1); ROLLBACK"}) {
        EXPECT_EQ("", QueryRows(connection, sql)) << sql;
        EXPECT_TRUE(before == ReadFile(path)) << sql << " wrote the file";
    }
}

TEST(V2Sharing, SettingsTheFormatHasNoPlaceForAreRefused)
{
    ScratchDir dir;
    const std::string path = CopyFixture(dir, "types");
    const std::string before = ReadFile(path);
    dbConnection connection(dbText(path));
    const struct {
        const char* sql;
        const char* answer;
    } cases[] = {
        {"PRAGMA user_version = 7", "error: PRAGMA user_version = 7 cannot be stored in a version 2 database"},
        {"PRAGMA application_id = 1", "error: PRAGMA application_id = 1 cannot be stored in a version 2 database"},
        {"PRAGMA journal_mode = WAL", "error: PRAGMA journal_mode = WAL cannot be stored in a version 2 database"},
        {"PRAGMA page_size = 4096", "error: PRAGMA page_size = 4096 cannot be stored in a version 2 database"},
        {"PRAGMA auto_vacuum = full", "error: PRAGMA auto_vacuum = full cannot be stored in a version 2 database"},
        // What the format is anyway, and reading, are no change.
        {"PRAGMA journal_mode = 'delete'", ""},
        {"PRAGMA page_size = 1024", ""},
        {"PRAGMA auto_vacuum = 0", ""},
        {"PRAGMA user_version", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, QueryRows(connection, c.sql)) << c.sql;
    EXPECT_TRUE(before == ReadFile(path));
}

TEST(V2Sharing, WhereNoDatabaseCanLiveIsSaidSo)
{
    ScratchDir dir;
    const std::string fifo = dir.File("pipe.db");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    dbConnection onPipe("");
    EXPECT_FALSE(onPipe.Open(dbText(fifo)));
    EXPECT_EQ("unable to open database: " + fifo + ": not a regular file", dbBytes(onPipe.GetError()));

    const std::string path = CopyFixture(dir, "types");
    dbConnection connection(dbText(path));
    for (const std::string& target : {path, path + "-journal"})
        EXPECT_EQ("error: VACUUM INTO cannot write the open database file " + path + " or its journal",
                  QueryRows(connection, "VACUUM INTO '" + target + "'"));
    EXPECT_FALSE(FileExists(path + "-journal"));
}

} // namespace
