/*
 * Tests that saving a whole database image over an existing file leaves either the old content or
 * the new. TableImage builds images that differ by version, and Save takes the write lock and
 * hands the next image to WriteInPlace, with WriteFaults making chosen steps fail. What is left is
 * then read from disk as it stands, or through ContentAfterRollback, which first undoes a kept
 * journal. The last test uses no faults: it kills a child process that saves in a loop.
 */
#include <gtest/gtest.h>

#include "db/v2/image/btree_writer.h"
#include "db/v2/pages/file.h"
#include "db/v2/pages/format.h"
#include "db/v2/records/index_key.h"
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/pages/journal_writer.h"
#include "db/v2/records/record_writer.h"
#include "test_support.h"

#include <chrono>
#include <cstring>
#include <csignal>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A file with one table of `rows` rows whose values depend on `version`.
std::vector<uint8_t> TableImage(int rows, int version)
{
    v2::BtreeEntries master, table;
    std::string key, record, error;
    // The fourth field is the table's root page as text; it must stay equal to the number 3 that
    // the table's tree is given in contents.trees below.
    const v2::RecordField schema[] = {v2::RecordField::Text("table"), v2::RecordField::Text("t"),
                                      v2::RecordField::Text("t"), v2::RecordField::Text("3"),
                                      v2::RecordField::Text("create table t(v)")};
    v2::AppendRowKey(key, 1);
    EXPECT_TRUE(v2::AppendRecord(record, schema, 5, error));
    master.Add(key, record);
    for (int row = 1; row <= rows; ++row) {
        key.clear();
        record.clear();
        v2::AppendRowKey(key, row);
        // The dots vary the row length by 0 to 89: row 1 gets 7, row 13 gets 1 (91 % 90) and row
        // 90 none. The version is part of the row text, so two versions differ even when their row
        // counts agree.
        const std::string value = "row " + std::to_string(row) + " of version " + std::to_string(version)
            + std::string(size_t(row * 7 % 90), '.');
        const v2::RecordField field = v2::RecordField::Text(value);
        EXPECT_TRUE(v2::AppendRecord(record, &field, 1, error));
        table.Add(key, record);
    }
    v2::ImageContents contents;
    contents.meta[1] = 4;
    contents.trees = {{2, &master}, {3, &table}};
    std::vector<uint8_t> image;
    EXPECT_TRUE(v2::BuildFileImage(contents, image, error)) << error;
    return image;
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Writes `next` over the file holding `before`, under the write lock, as a save does.
bool Save(const std::string& path, const std::vector<uint8_t>& next, std::string& error, const v2::WriteFaults& faults = {})
{
    v2::DatabaseFile file;
    if (!file.Open(path, error) || !file.LockWrite(error))
        return false;
    // The division drops an incomplete last page, so a file with stray bytes at its end is passed
    // with its count of whole pages. The count is taken under the lock, so the check for a file
    // changed since it was read passes.
    const bool saved = v2::WriteInPlace(file, uint32_t(file.Size() / v2::kPageSize), next, error, faults);
    file.Unlock();
    return saved;
}

// What the next reader sees: a hot journal rolled back first, as opening does.
std::string ContentAfterRollback(const std::string& path)
{
    v2::DatabaseFile file;
    std::string error;
    EXPECT_TRUE(file.Open(path, error) && file.LockRead(error)) << error;
    // This must also succeed when there is no journal, since the kill test calls it whether or not
    // the child was stopped in the middle of a save.
    EXPECT_TRUE(v2::RollBackHotJournal(file, error)) << error;
    file.Close();
    EXPECT_FALSE(FileExists(v2::JournalPath(path)));
    return ReadFile(path);
}

} // namespace

TEST(V2JournalWriter, WritesOnlyTheChangedPagesAndLeavesNoJournal)
{
    ScratchDir dir;
    const std::string path = dir.File("db");
    std::vector<uint8_t> before = TableImage(400, 1);
    std::vector<uint8_t> after = before;
    after[5 * v2::kPageSize + 100] ^= 1;  // one page differs
    WriteFile(path, Text(before));

    // A second page write would fail: there is none.
    v2::WriteFaults faults;
    faults.failPageWrite = 2;
    std::string error;
    ASSERT_TRUE(Save(path, after, error, faults)) << error;
    EXPECT_EQ(Text(after), ReadFile(path));
    EXPECT_FALSE(FileExists(v2::JournalPath(path)));

    // Nothing to change: no journal is even made (its write would fail).
    faults = {};
    faults.failJournalWrite = true;
    ASSERT_TRUE(Save(path, after, error, faults)) << error;
    EXPECT_EQ(Text(after), ReadFile(path));

    // Growing, shrinking and filling an empty file.
    for (const std::vector<uint8_t>& next : {TableImage(2000, 2), TableImage(10, 3)}) {
        ASSERT_TRUE(Save(path, next, error)) << error;
        EXPECT_EQ(Text(next), ReadFile(path));
    }
    WriteFile(path, "");
    ASSERT_TRUE(Save(path, before, error)) << error;
    EXPECT_EQ(Text(before), ReadFile(path));
}

TEST(V2JournalWriter, AFailedWriteLeavesThePreviousContent)
{
    const std::vector<uint8_t> before = TableImage(600, 1);
    // The faults stand in the order failPageWrite, failJournalWrite, failSync, failRestore, and 0
    // or false turns one off. Syncs count from 1: the journal, the journal again after its count,
    // the folder, then the database. Adding or reordering a sync in WriteInPlace shifts these
    // numbers.
    const struct {
        const char* what;
        std::vector<uint8_t> next;
        v2::WriteFaults faults;
    } cases[] = {
        {"journal write", TableImage(600, 2), {0, true, 0, false}},
        {"journal sync", TableImage(600, 2), {0, false, 1, false}},
        {"journal sync after its count", TableImage(600, 2), {0, false, 2, false}},
        {"folder sync", TableImage(600, 2), {0, false, 3, false}},
        {"first page write", TableImage(600, 2), {1, false, 0, false}},
        {"a later page write", TableImage(600, 2), {7, false, 0, false}},
        {"a page write past the old end", TableImage(3000, 2), {200, false, 0, false}},
        {"database sync after growing", TableImage(3000, 2), {0, false, 4, false}},
        {"database sync after shrinking", TableImage(20, 2), {0, false, 4, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.File("db");
        WriteFile(path, Text(before) + "tail");  // bytes after the last page are kept too
        std::string error;
        EXPECT_FALSE(Save(path, c.next, error, c.faults));
        EXPECT_EQ("disk I/O error", error.substr(0, 14));
        // The file is read directly, with no rollback by a reader in between, so the failed save
        // itself must have put the old pages back and removed the journal.
        EXPECT_EQ(Text(before) + "tail", ReadFile(path));
        EXPECT_FALSE(FileExists(v2::JournalPath(path)));
    }
}

TEST(V2JournalWriter, WhenTheOldPagesCannotBePutBackTheJournalRestoresThem)
{
    // The journal left behind is what the engine, and our reader, roll back.
    const std::vector<uint8_t> before = TableImage(700, 1);
    for (const std::vector<uint8_t>& next : {TableImage(700, 2), TableImage(2500, 2), TableImage(30, 2)}) {
        SCOPED_TRACE(next.size());
        ScratchDir dir;
        const std::string path = dir.File("db");
        WriteFile(path, Text(before));
        v2::WriteFaults faults;
        faults.failSync = 4;  // the database's, after every page was written
        // With the restore failing as well, the save cannot undo its page writes, and the journal
        // has to stay as the source of the old pages.
        faults.failRestore = true;
        std::string error;
        ASSERT_FALSE(Save(path, next, error, faults));
        EXPECT_NE(std::string::npos, error.find("its journal is kept")) << error;
        EXPECT_NE(Text(before), ReadFile(path));

        const std::string journalPath = v2::JournalPath(path);
        struct stat info;
        ASSERT_EQ(0, stat(journalPath.c_str(), &info));
        EXPECT_EQ(0600u, info.st_mode & 0777);
        const std::string journal = ReadFile(journalPath);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(journal.data());
        ASSERT_GE(journal.size(), v2::kJournalHeaderSize);
        EXPECT_EQ(0, std::memcmp(bytes, v2::kJournalMagic3, 8));
        // After the 8 magic bytes come the record count at 8, the checksum start at 12 and the
        // page count from before the save at 16, all read as big-endian.
        const uint32_t records = v2::Get32(bytes + 8, v2::ByteOrder::Big);
        const uint32_t checksumStart = v2::Get32(bytes + 12, v2::ByteOrder::Big);
        const uint32_t oldPages = v2::Get32(bytes + 16, v2::ByteOrder::Big);
        EXPECT_EQ(before.size() / v2::kPageSize, oldPages);
        ASSERT_EQ(v2::kJournalHeaderSize + records * v2::kJournalRecordSize, journal.size());
        // Exactly the old pages that differ or are cut off, each once with its original bytes.
        size_t expected = 0;
        // The size test comes first and keeps the memcmp inside next. With 10 old pages and 4 new
        // ones, pages 5 to 10 count at once, and pages 1 to 4 only if their bytes differ.
        for (uint32_t page = 1; page <= oldPages; ++page)
            expected += page * v2::kPageSize > next.size()
                || std::memcmp(&before[(page - 1) * v2::kPageSize], &next[(page - 1) * v2::kPageSize], v2::kPageSize) != 0;
        EXPECT_EQ(expected, records);
        for (uint32_t i = 0; i < records; ++i) {
            // A record is a 4-byte page number, the old page and a 4-byte checksum, which is the
            // start value plus the page number: start 1000 and page 7 give 1007. The checksum does
            // not cover the page's bytes, so these are compared separately.
            const uint8_t* record = bytes + v2::kJournalHeaderSize + i * v2::kJournalRecordSize;
            const uint32_t page = v2::Get32(record, v2::ByteOrder::Big);
            // Page 0 or a page past the old end would index outside before, so the test stops here
            // instead of going on.
            ASSERT_TRUE(page >= 1 && page <= oldPages);
            EXPECT_EQ(checksumStart + page, v2::Get32(record + 4 + v2::kPageSize, v2::ByteOrder::Big));
            EXPECT_EQ(0, std::memcmp(record + 4, &before[(page - 1) * v2::kPageSize], v2::kPageSize));
        }
        EXPECT_EQ(Text(before), ContentAfterRollback(path));
    }
}

TEST(V2JournalWriter, RefusesToWriteWhenItCannotBeSafe)
{
    ScratchDir dir;
    const std::string path = dir.File("db");
    const std::vector<uint8_t> before = TableImage(100, 1), next = TableImage(100, 2);
    WriteFile(path, Text(before));
    std::string error;

    v2::DatabaseFile file;
    ASSERT_TRUE(file.Open(path, error) && file.LockRead(error)) << error;
    EXPECT_FALSE(v2::WriteInPlace(file, uint32_t(before.size() / v2::kPageSize), next, error));
    EXPECT_EQ("cannot write the database: it is not locked for writing", error);

    ASSERT_TRUE(file.LockWrite(error)) << error;
    // The file is now locked for writing, and only the page count is wrong: one too high, as if
    // the file had changed size since it was read.
    EXPECT_FALSE(v2::WriteInPlace(file, uint32_t(before.size() / v2::kPageSize) + 1, next, error));
    EXPECT_EQ("cannot write the database: another program changed the file since it was read", error);

    // A journal already there belongs to an unfinished write: it must not be overwritten.
    WriteFile(v2::JournalPath(path), "left over");
    EXPECT_FALSE(v2::WriteInPlace(file, uint32_t(before.size() / v2::kPageSize), next, error));
    EXPECT_EQ("cannot write the database: the journal of an unfinished write is in the way: " + v2::JournalPath(path),
              error);
    EXPECT_EQ("left over", ReadFile(v2::JournalPath(path)));
    EXPECT_EQ(Text(before), ReadFile(path));
}

TEST(V2JournalWriter, AKilledSaveLeavesTheOldOrTheNewContent)
{
    // A child saves a file that grows (and now and then shrinks) again and again; it is
    // killed at random moments, and each time the file, once a reader has rolled back
    // any journal, holds one of the saved versions, never older than the last seen.
    std::vector<std::vector<uint8_t>> versions;
    std::map<std::string, int> versionOf;
    for (int v = 0; v < 120; ++v) {
        // The row count rises by 40 a version, but every fifth version has 150 fewer: version 3
        // has 170 rows, version 4 has 60 and version 5 has 250.
        versions.push_back(TableImage(50 + 40 * v - (v % 5 == 4 ? 150 : 0), v));
        versionOf[Text(versions.back())] = v;
    }
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, Text(versions[0]));

    std::mt19937 random(20240601);
    int seen = 0;
    for (int round = 0; round < 100 && seen + 1 < int(versions.size()); ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string error;
            // The child goes on from the version after the last one seen. Its variables are its
            // own copy, so the parent learns how far it got only from the file's content.
            for (size_t v = size_t(seen) + 1; v < versions.size(); ++v)
                if (!Save(path, versions[v], error))
                    _exit(1);
            // _exit keeps the child from running on into the parent's half of the test and from
            // flushing output buffers copied by fork.
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        // A child that has already finished can still be signalled until waitpid collects it. Its
        // exit status 0 is therefore accepted below, while status 1, a failed save, is not.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

        const auto found = versionOf.find(ContentAfterRollback(path));
        ASSERT_NE(versionOf.end(), found) << "after kill " << round;
        // An equal version is fine, as the kill may come before the first save has taken effect.
        ASSERT_GE(found->second, seen);
        seen = found->second;
    }
}
