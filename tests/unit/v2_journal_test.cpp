// Hot journals are rolled back at open exactly as the 2.8 engine does it, and the
// journal is deleted afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/pages/file.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/journal_rollback.h"
#include "test_support.h"

namespace {

// Numbers in a journal are stored with the highest byte first, unlike those in the little-endian
// fixtures: 3 becomes 00 00 00 03. The explicit length keeps the zero bytes.
std::string BigEndian(uint32_t value)
{
    uint8_t bytes[4];
    v2::Put32(bytes, value, v2::ByteOrder::Big);
    return std::string(reinterpret_cast<char*>(bytes), 4);
}

std::string Magic(const uint8_t (&magic)[8])
{
    return std::string(reinterpret_cast<const char*>(magic), 8);
}

// The original file (types, three pages), and what a dead writer left: page 3 changed
// (a value spelled in capitals) and a fourth page appended.
struct Scene {
    std::string original = ReadFile(FixturePath("types.db"));
    std::string changed;
    std::string page3;

    // Page 3 is copied from the original before the change, as a journal would hold it. The new
    // text is as long as the old, so no byte moves. The extra page lets a test tell three results
    // apart: all restored, only cut back, or left alone.
    Scene()
    {
        page3 = original.substr(2 * v2::kPageSize, v2::kPageSize);
        changed = original;
        const size_t at = changed.find("text one");
        changed.replace(at, 8, "TEXT ONE");
        changed += std::string(v2::kPageSize, 'z');
    }

    // A record is the page number, the page's old content and a checksum, which is the base plus
    // the page number: 0x219E0DF3 + 3 = 0x219E0DF6. Another page number still gets a matching
    // checksum, but the content stays that of page 3.
    std::string Record3(uint32_t checksumBase, uint32_t page = 3) const
    {
        return BigEndian(page) + page3 + BigEndian(checksumBase + page);
    }
    // Twenty bytes: the magic, the record count, the checksum base and the page count to cut the
    // file back to.
    std::string Header3(uint32_t records, uint32_t checksumBase = 0x219E0DF3, uint32_t pages = 3) const
    {
        return Magic(v2::kJournalMagic3) + BigEndian(records) + BigEndian(checksumBase) + BigEndian(pages);
    }
    // The changed file cut back to the original three pages.
    std::string Truncated() const { return changed.substr(0, 3 * v2::kPageSize); }
};

// Both members are functions of a Scene, so the table of cases can be built at program start
// without reading a fixture.
struct JournalCase {
    const char* name;
    std::function<std::string(const Scene&)> journal;
    std::function<std::string(const Scene&)> result;
};

// The file is cut to the header's three pages before the records are played, so a case that stops
// at its first record ends as Truncated(), with page 3 still changed. For the bad checksum, the
// header's base calls for 0x219E0DF6 while the record holds 0x1234567B. A format 2 header has no
// record count or checksum base, only the page count; the second 3 there is already the record's
// page number.
const JournalCase kCases[] = {
    {"a valid record restores the page and the size",
     [](const Scene& s) { return s.Header3(1) + s.Record3(0x219E0DF3); },
     [](const Scene& s) { return s.original; }},
    {"nRec of all ones counts the records from the size",
     [](const Scene& s) { return s.Header3(0xFFFFFFFF) + s.Record3(0x219E0DF3); },
     [](const Scene& s) { return s.original; }},
    {"records after nRec are not played",
     [](const Scene& s) { return s.Header3(0) + s.Record3(0x219E0DF3); },
     [](const Scene& s) { return s.Truncated(); }},
    {"a bad checksum stops playback after the truncation",
     [](const Scene& s) { return s.Header3(1) + s.Record3(0x12345678); },
     [](const Scene& s) { return s.Truncated(); }},
    {"page number 0 stops playback",
     [](const Scene& s) { return s.Header3(1) + s.Record3(0x219E0DF3, 0); },
     [](const Scene& s) { return s.Truncated(); }},
    {"a page beyond the original size misaligns the records after it",
     [](const Scene& s) { return s.Header3(2) + s.Record3(0x219E0DF3, 4) + s.Record3(0x219E0DF3); },
     [](const Scene& s) { return s.Truncated(); }},
    {"a journal shorter than its header is ignored",
     [](const Scene& s) { return s.Header3(1).substr(0, 11); },
     [](const Scene& s) { return s.changed; }},
    {"format 2 records have no checksum",
     [](const Scene& s) { return Magic(v2::kJournalMagic2) + BigEndian(3) + BigEndian(3) + s.page3; },
     [](const Scene& s) { return s.original; }},
};

class V2Journal : public ::testing::TestWithParam<JournalCase> {};

TEST_P(V2Journal, PlaysBackAndDeletesTheJournal)
{
    const Scene scene;
    ScratchDir dir;
    const std::string path = dir.File("hot.db");
    WriteFile(path, scene.changed);
    const std::string journal = GetParam().journal(scene);
    WriteFile(path + "-journal", journal);

    // Opening is what plays the journal back, so the files are compared right after it, with no
    // statement run.
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    EXPECT_FALSE(FileExists(path + "-journal"));
    EXPECT_EQ(GetParam().result(scene), ReadFile(path));

    // Played over the bytes in memory (as the integrity check does), the same journal
    // gives the same content.
    std::vector<uint8_t> bytes(scene.changed.begin(), scene.changed.end());
    std::string error;
    // The open has already deleted the journal file, so its content is passed in from the string.
    // Cases that restore nothing must report Done as well.
    EXPECT_EQ(v2::Playback::Done, v2::PlayBackJournal(bytes, path, journal, error)) << error;
    EXPECT_EQ(GetParam().result(scene), std::string(bytes.begin(), bytes.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, V2Journal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JournalCase>& info) { return TestName(info.param.name); });

TEST(V2Journal, UnknownHeaderFailsTheOpenAndGoes)
{
    const Scene scene;
    ScratchDir dir;
    const std::string path = dir.File("hot.db");
    WriteFile(path, scene.changed);
    // Forty bytes are more than a header needs, so this is not ignored as too short; it fails
    // because it starts with neither magic.
    WriteFile(path + "-journal", std::string(40, 'j'));

    dbConnection connection(path);
    EXPECT_FALSE(connection.IsOpen());
    // Position 0 means that the message begins with this text; what follows it is left open.
    EXPECT_EQ(0u, dbBytes(connection.GetError()).find("database disk image is malformed: the journal "));
    EXPECT_FALSE(FileExists(path + "-journal"));
    // The database is not even cut back, as no page count could be taken from the journal.
    EXPECT_EQ(scene.changed, ReadFile(path));
}

// While another process holds a lock, nobody may roll back: the open fails and
// both files stay as they are.
TEST(V2Journal, AnotherReaderKeepsTheJournal)
{
    const Scene scene;
    ScratchDir dir;
    const std::string path = dir.File("hot.db");
    // The same journal is played back in full in the first case above, so only the lock can hold
    // it up here.
    const std::string journal = scene.Header3(1) + scene.Record3(0x219E0DF3);
    WriteFile(path, scene.changed);
    WriteFile(path + "-journal", journal);

    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    // Locks made with fcntl belong to a process and never conflict within it, so the reader has to
    // be a real second process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        // With l_start and l_len left at 0 the lock covers the whole file. F_SETLK does not wait,
        // so a refused lock is reported to the parent as 'n'.
        const char done = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &done, 1) != 1)
            _exit(1);
        // The lock lasts as long as the process, so the child sleeps until it is killed. Leaving
        // through _exit skips the parent's cleanup code, which the child inherited.
        pause();
        _exit(0);
    }
    char done = 0;
    // Blocks until the child has answered, so the open below cannot run before the lock is in
    // place.
    ASSERT_EQ(1, read(ready[0], &done, 1));
    ASSERT_EQ('y', done);

    dbConnection connection(path);
    // The outcome of the open is settled by now, so the child can be ended and reaped before the
    // results are examined.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(v2::kLockedMessage, dbBytes(connection.GetError()));
    EXPECT_EQ(journal, ReadFile(path + "-journal"));
    EXPECT_EQ(scene.changed, ReadFile(path));
}

} // namespace
