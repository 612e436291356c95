/*
 * Drives v2::Pager against plain strings that hold the expected bytes of the whole database file.
 * Test images are written to a scratch directory, opened through PagedFile and changed between
 * Begin and Commit or Rollback; then the pages read and the bytes left on disk are compared with
 * the string. Write and Commit need an open transaction. Counters such as PagesRead and LastCommit
 * show how much reading, journaling and writing that took.
 */
#include <gtest/gtest.h>

#include "db/v2/pages/format.h"
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/pages/pager.h"
#include "test_support.h"
#include "v2_paged_support.h"
#include "v2_test_image.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// A file of page 1 (empty schema) and pages 2..count, each of bytes all its own.
std::string NumberedPages(uint32_t count)
{
    std::string bytes = MakeTestImage({});
    // The factor 131 shifts the pattern from page to page, so a page served in place of its
    // neighbour is noticed: page 3 starts with 393 % 251 = 142, page 4 with 524 % 251 = 22.
    for (uint32_t page = 3; page <= count; ++page)
        for (size_t i = 0; i < v2::kPageSize; ++i)
            bytes += char((page * 131 + i * 7) % 251);
    return bytes;
}

std::string PageOf(const std::string& image, uint32_t page)
{
    return image.substr((page - 1) * v2::kPageSize, v2::kPageSize);
}

// Copies the page out, so a later read cannot alter what the caller compares. A null result is
// recorded as a failure and becomes an empty string, which equals no full page.
std::string Read(v2::Pager& pager, uint32_t page, bool scan = false)
{
    std::string error;
    const uint8_t* bytes = pager.Read(page, error, nullptr, scan);
    EXPECT_TRUE(bytes) << error;
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), v2::kPageSize) : std::string();
}

// Counts changed pages up to the old end (onlyOld) or up to the new end, where pages past the old
// end count as different. With 40 old pages, page 7 changed and two appended, that gives 1 and 3.
// The size test comes first because PageOf throws for a page starting beyond the image.
size_t PagesThatDiffer(const std::string& before, const std::string& after, bool onlyOld)
{
    size_t count = 0;
    const size_t pages = (onlyOld ? before.size() : after.size()) / v2::kPageSize;
    for (uint32_t page = 1; page <= pages; ++page)
        count += page * v2::kPageSize > before.size() || PageOf(before, page) != PageOf(after, page);
    return count;
}

} // namespace

TEST(V2Pager, ReadingKeepsNoMoreThanTheCacheCapacity)
{
    ScratchDir dir;
    const std::string path = dir.File("db");
    const std::string image = NumberedPages(300);
    WriteFile(path, image);
    PagedFile opened(path, 16);
    v2::Pager& pager = opened.pager;
    EXPECT_EQ(300u, pager.PageCount());
    for (uint32_t page = 1; page <= 300; ++page)
        ASSERT_EQ(PageOf(image, page), Read(pager, page));
    EXPECT_LE(pager.CachedPages(), 16u);
    EXPECT_EQ(300u, pager.PagesRead());
    // Pages 285 to 300 are the last sixteen read, as many as the cache holds, so reading them
    // again must not move the counter.
    for (uint32_t page = 285; page <= 300; ++page)
        Read(pager, page);
    EXPECT_EQ(300u, pager.PagesRead());  // the most recent pages stayed
    Read(pager, 1);
    EXPECT_EQ(301u, pager.PagesRead());

    std::string error;
    EXPECT_FALSE(pager.Read(301, error));
    EXPECT_EQ("database disk image is malformed: page 301 is not in the file of 300 pages", error);
}

// The string current is the model: writes, appends and rollbacks are applied to it and to the
// pager, and both must agree after each step. Later rounds start from what earlier commits left in
// the file.
TEST(V2Pager, TransactionsAndSavepointsMatchAModel)
{
    // Random writes, appends and nested savepoints against images of the file kept
    // aside. A cache of four pages (every other round) makes changed pages outlive
    // evictions, and go into the file before the commit once more than four are changed;
    // one larger than the file keeps every change in memory until the commit.
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, NumberedPages(40));
    // The fixed seed repeats the same steps on each run, which the totals at the end rely on. An
    // added or moved call to random() changes the steps after it.
    std::mt19937 random(99);
    int wroteEarly = 0, rolledBackEarly = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string committed = ReadFile(path);
        std::string current = committed;
        PagedFile opened(path, round % 2 ? 4 : 200);
        v2::Pager& pager = opened.pager;
        std::string error;
        std::vector<std::pair<int, std::string>> savepoints;  // and the image when each was set
        pager.Begin();
        for (int step = 0; step < 60; ++step) {
            const uint32_t pages = uint32_t(current.size() / v2::kPageSize);
            switch (random() % 8) {
            case 0:
            case 1:
            case 2: {
                const uint32_t page = 1 + uint32_t(random() % pages);
                const size_t offset = page == 1 ? 100 + random() % 900 : random() % v2::kPageSize;  // page 1 keeps its header
                const size_t at = (page - 1) * v2::kPageSize + offset;
                // Now and then a byte goes back to its committed value: a page may end up unchanged.
                const char value = random() % 4 == 0 && at < committed.size() ? committed[at] : char(random());
                uint8_t* bytes = pager.Write(page, error);
                ASSERT_TRUE(bytes) << error;
                bytes[offset] = uint8_t(value);
                current[at] = value;
                break;
            }
            case 3: {
                uint32_t page = 0;
                ASSERT_TRUE(pager.Append(page, error)) << error;
                EXPECT_EQ(pages + 1, page);
                current.append(v2::kPageSize, '\0');
                break;
            }
            case 4:
                savepoints.emplace_back(pager.Savepoint(), current);
                break;
            case 5:
                if (!savepoints.empty()) {
                    const size_t k = random() % savepoints.size();
                    // Savepoint k itself stays open and those set after it end: with four
                    // savepoints and k = 1, entries 0 and 1 remain and can be used again. Pages
                    // appended since then must vanish too.
                    pager.RollbackTo(savepoints[k].first);
                    current = savepoints[k].second;
                    savepoints.resize(k + 1);
                }
                break;
            case 6:
                if (!savepoints.empty()) {
                    const size_t k = random() % savepoints.size();
                    // Releasing ends savepoint k and those nested in it but keeps their changes,
                    // so current is left alone. With k = 1 of four, entry 0 remains.
                    pager.Release(savepoints[k].first);
                    savepoints.resize(k);
                }
                break;
            default: {
                // Pages here and there, or a walk forwards, which reads the pages after
                // the one it needs with it but must not take a changed page from the file.
                const bool scan = random() % 2;
                const uint32_t first = 1 + uint32_t(random() % pages);
                for (uint32_t i = 0; i < 6; ++i) {
                    const uint32_t page = scan ? std::min(pages, first + i) : 1 + uint32_t(random() % pages);
                    ASSERT_EQ(PageOf(current, page), Read(pager, page, scan));
                }
            }
            }
            ASSERT_EQ(current.size() / v2::kPageSize, pager.PageCount());
        }
        for (uint32_t page = 1; page <= pager.PageCount(); ++page)
            ASSERT_EQ(PageOf(current, page), Read(pager, page, true)) << "page " << page;
        const bool early = pager.PagesWrittenEarly() > 0;
        wroteEarly += early;
        if (round % 3 == 0) {
            rolledBackEarly += early;
            // Pages that went into the file early must be put back and appended ones cut off, so
            // the whole file is compared. Page 7 exists in every round, as the file starts with 40
            // pages and never gets shorter.
            pager.Rollback();
            EXPECT_FALSE(FileExists(v2::JournalPath(path)));
            EXPECT_EQ(committed, ReadFile(path));
            EXPECT_EQ(committed.size() / v2::kPageSize, pager.PageCount());
            EXPECT_EQ(PageOf(committed, 7), Read(pager, 7));
            continue;
        }
        ASSERT_TRUE(pager.Commit(error)) << error;
        EXPECT_EQ(current, ReadFile(path));
        EXPECT_FALSE(FileExists(v2::JournalPath(path)));
        if (early)
            continue;
        // Exactly the pages that changed were journaled (the old ones) and written.
        const size_t journaled = PagesThatDiffer(committed, current, true);
        // A page whose bytes returned to the committed ones costs nothing. With page 7 changed and
        // two pages appended, three pages are written but one record is journaled, since appended
        // pages have no old content to keep.
        EXPECT_EQ(PagesThatDiffer(committed, current, false) * v2::kPageSize, pager.LastCommit().bytesWritten);
        EXPECT_EQ(pager.LastCommit().bytesWritten ? v2::kJournalHeaderSize + 4 + journaled * v2::kJournalRecordSize : 0,
                  pager.LastCommit().bytesJournaled);
    }
    // Rounds 3, 9, 15, 21 and 27 are odd and multiples of three, so they combine the small cache
    // with a rollback. The total of 15 equals the number of rounds with the small cache.
    EXPECT_GT(rolledBackEarly, 0);
    EXPECT_GT(wroteEarly - rolledBackEarly, 0);
    EXPECT_EQ(15, wroteEarly);
}

TEST(V2Pager, AFailedCommitLeavesTheOldContent)
{
    // The first and third numbers pick, counting from one, the page write or the sync that fails;
    // zero means none. Only pages 10 and 30 of the old ones change, so with those written first
    // the fourth page write lands past page 30.
    const struct {
        const char* what;
        v2::WriteFaults faults;
    } cases[] = {
        {"journal write", {0, true, 0, false}},
        {"journal sync", {0, false, 1, false}},
        {"journal sync after its count", {0, false, 2, false}},
        {"folder sync", {0, false, 3, false}},
        {"first page write", {1, false, 0, false}},
        {"a page write past the old end", {4, false, 0, false}},
        {"database sync", {0, false, 4, false}},
        {"database sync, and the old pages cannot be put back", {0, false, 4, true}},
    };
    const std::string before = NumberedPages(30) + "tail";  // bytes after the last page are kept too
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.File("db");
        WriteFile(path, before);
        PagedFile opened(path);
        v2::Pager& pager = opened.pager;
        std::string error;
        // Runs once before the failure and once after it, so it must give the same result from the
        // same old content. Page 3 is asked for but left unchanged. ASSERT_TRUE in here ends the
        // lambda, not the test.
        auto change = [&] {
            pager.Begin();
            for (uint32_t page : {3u, 10u, 30u})
                ASSERT_TRUE(pager.Write(page, error)) << error;
            pager.Write(10, error)[5] ^= 1;
            pager.Write(30, error)[0] ^= 1;
            for (int i = 0; i < 5; ++i) {
                uint32_t page = 0;
                ASSERT_TRUE(pager.Append(page, error)) << error;
            }
        };
        change();
        ASSERT_FALSE(pager.Commit(error, c.faults));
        EXPECT_EQ("disk I/O error", error.substr(0, 14));
        // Rolling a journal back cuts the file to its pages, as the engine does.
        const std::string whole = before.substr(0, 30 * v2::kPageSize);
        // In the other cases the pager puts the old pages back itself and the file equals before
        // again, tail included. With failRestore the journal stays, and RollBackHotJournal has to
        // undo the commit.
        if (c.faults.failRestore) {
            EXPECT_NE(std::string::npos, error.find("its journal is kept")) << error;
            EXPECT_TRUE(v2::RollBackHotJournal(opened.file, error)) << error;
        }
        EXPECT_FALSE(FileExists(v2::JournalPath(path)));
        EXPECT_EQ(c.faults.failRestore ? whole : before, ReadFile(path));

        // Rolled back, the pager reads the old content; the same change then commits.
        pager.Rollback();
        EXPECT_EQ(PageOf(before, 10), Read(pager, 10));
        EXPECT_EQ(30u, pager.PageCount());
        change();
        ASSERT_TRUE(pager.Commit(error)) << error;
        // The five new pages start right after page 30, where the tail was, so zeros replace it.
        // Page 10 begins at 9 * kPageSize and page 30 at 29 * kPageSize.
        std::string after = whole + std::string(5 * v2::kPageSize, '\0');
        after[9 * v2::kPageSize + 5] ^= 1;
        after[29 * v2::kPageSize] ^= 1;
        EXPECT_EQ(after, ReadFile(path));
    }
}

TEST(V2Pager, AFileWithoutPagesGetsTheEnginesFirstTwoPages)
{
    for (const std::string& content : {std::string(), std::string(100, 'x')}) {
        SCOPED_TRACE(content.size());
        ScratchDir dir;
        const std::string path = dir.File("db");
        WriteFile(path, content);
        PagedFile opened(path);
        v2::Pager& pager = opened.pager;
        EXPECT_EQ(0u, pager.PageCount());
        std::string error;
        pager.Begin();
        ASSERT_TRUE(pager.Commit(error)) << error;
        EXPECT_EQ(content, ReadFile(path));  // nothing changed, nothing written

        pager.Begin();
        uint32_t root = 0;
        ASSERT_TRUE(v2::BtreeCreate(pager, root, error)) << error;
        EXPECT_EQ(3u, root);
        ASSERT_TRUE(pager.Commit(error)) << error;
        const std::string file = ReadFile(path);
        ASSERT_EQ(3 * v2::kPageSize, file.size());
        std::string first(v2::kPageSize, '\0');
        std::memcpy(&first[0], v2::kHeaderText, sizeof v2::kHeaderText);
        first.replace(v2::kMagicOffset, 4, "\x28\x75\xE3\xDA");
        EXPECT_EQ(first, PageOf(file, 1));
        std::string empty(v2::kPageSize, '\0');
        // Read as little-endian pairs these bytes are 0, 8, 1016 and 0, and 8 + 1016 makes a page
        // of 1024. The length 8 must be given, because the literal starts with a zero byte and
        // would otherwise count as empty.
        empty.replace(4, 8, std::string("\x00\x00\x08\x00\xF8\x03\x00\x00", 8));
        EXPECT_EQ(empty, PageOf(file, 2));
        EXPECT_EQ(empty, PageOf(file, 3));
        EXPECT_EQ("", CheckFile(path, {2, 3}));
    }
}

TEST(V2Pager, RefusesWhatItCannotDo)
{
    ScratchDir dir;
    const std::string path = dir.File("db");
    WriteFile(path, NumberedPages(3));
    PagedFile opened(path);
    v2::Pager& pager = opened.pager;
    std::string error;
    EXPECT_FALSE(pager.Write(2, error));
    EXPECT_EQ("cannot change the database outside a transaction", error);
    EXPECT_FALSE(pager.Commit(error));
    EXPECT_EQ("cannot commit: no transaction is open", error);
    pager.Begin();
    EXPECT_FALSE(pager.Write(4, error));
    EXPECT_EQ("database disk image is malformed: page 4 is not in the file of 3 pages", error);
    pager.Rollback();

    // The file is replaced under the pager and opened anew. Unlike the 100 bytes taken as a file
    // without pages, 2048 bytes are long enough to be judged by their content.
    WriteFile(path, std::string(2048, 'x'));
    EXPECT_FALSE(pager.Open(error));
    EXPECT_EQ("file is encrypted or is not a database", error);
}
