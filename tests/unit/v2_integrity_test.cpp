// The integrity check: "ok" for every sound file, and for each kind of damage the
// problem in the 2.8 engine's words, one row per problem.
#include <gtest/gtest.h>

#include <functional>

#include "db/connection.h"
#include "db/file_check.h"
#include "db/v2/btree/btree_page.h"
#include "db/v2/pages/format.h"
#include "fixture_json.h"
#include "test_support.h"

namespace {

using v2::ByteOrder;

// Pages are numbered from 1, so page 3 starts at 2 * kPageSize. The pointer aims into the string's
// own buffer: a write through it changes the file image, and growing the string makes it invalid.
uint8_t* PageAt(std::string& file, uint32_t page)
{
    return reinterpret_cast<uint8_t*>(&file[(page - 1) * v2::kPageSize]);
}

v2::PageLayout LayoutOf(std::string& file, uint32_t page)
{
    v2::PageLayout layout;
    v2::ReadPageLayout(PageAt(file, page), ByteOrder::Little, layout);
    return layout;
}

// A true result only means that the check could run; damaged files also return true, with their
// problems in the rows. A failure is recorded here and the rows gathered so far are still
// returned. Notes the caller does not ask for end up in a local list.
std::vector<std::string> Check(const std::string& path, std::vector<std::string>* notes = nullptr)
{
    std::vector<std::string> rows, seen;
    std::string error;
    EXPECT_TRUE(CheckDatabaseFile(path, rows, notes ? *notes : seen, error)) << error;
    return rows;
}

// No newline follows the last row, so a sound file compares equal to plain "ok". Rows that already
// hold a newline look the same as two separate rows.
std::string Joined(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& row : rows)
        out += (out.empty() ? "" : "\n") + row;
    return out;
}

TEST(V2Integrity, EverySoundFixtureIsOk)
{
    for (const char* fixture : kV2Fixtures) {
        const JsonValue document = ParseJson(ReadFile(FixturePath(std::string(fixture) + ".json")));
        if (FileExists(FixturePath(std::string(fixture) + ".db-journal")))
            continue;  // checked below
        EXPECT_EQ(document["integrity"].text, Joined(Check(FixturePath(std::string(fixture) + ".db")))) << fixture;
    }
}

// A file with a hot journal is checked as stored; the 2.8 engine reports the same
// first problem for it when it reads it without its journal. Once Tabulon opened it
// (rolling the journal back), it is sound.
// The check sees what the engine sees: the journal played back, here in memory only.
TEST(V2Integrity, AFileWithAHotJournalIsCheckedAsTheEngineReadsIt)
{
    // The work is done on copies, since the open further down rolls the journal back and would
    // change the fixture itself.
    for (const char* fixture : {"hot-update", "hot-insert"}) {
        SCOPED_TRACE(fixture);
        ScratchDir dir;
        const std::string path = dir.File("hot.db");
        const std::string stored = ReadFile(FixturePath(std::string(fixture) + ".db"));
        const std::string journal = ReadFile(FixturePath(std::string(fixture) + ".db-journal"));
        WriteFile(path, stored);
        WriteFile(path + "-journal", journal);
        std::vector<std::string> notes;
        EXPECT_EQ("ok", Joined(Check(path, &notes)));
        ASSERT_EQ(1u, notes.size());
        EXPECT_NE(std::string::npos, notes[0].find("was found")) << notes[0];
        // These comparisons must come before the open: up to here neither the database nor the
        // journal may have changed on disk.
        EXPECT_EQ(stored, ReadFile(path));
        EXPECT_EQ(journal, ReadFile(path + "-journal"));
        // The connection is a temporary that ends with this statement, so it is closed again
        // before the second check reads the file.
        EXPECT_TRUE(dbConnection(path).IsOpen());
        EXPECT_EQ("ok", Joined(Check(path)));
    }
}

// The damage function both changes the image and builds the expected text, because page and cell
// numbers in the message are read from the layout of the fixture.
struct DamageCase {
    const char* name;
    const char* fixture;
    // Damages the file and returns the rows the check must give, or a line they must hold.
    std::function<std::string(std::string&)> damage;
    bool whole;  // the rows are exactly what damage returned
};

// The cell's position in the link order of its page.
int CellIndexOfRow(std::string& file, uint32_t page, int32_t rowid)
{
    const v2::PageLayout layout = LayoutOf(file, page);
    // A cell has 12 bytes in front of its key, so the row key is read at offset + 12.
    for (int i = 0; i < layout.count; ++i)
        if (v2::DecodeRowKey(PageAt(file, page) + layout.cells[i].offset + 12) == rowid)
            return i;
    // The failure is recorded and cell 0 is returned, so the calling damage function still runs to
    // its end.
    ADD_FAILURE() << "no row " << rowid << " on page " << page;
    return 0;
}

// Heading that stands before problems found in the trees and the free list. Problems found by
// comparing rows with indexes, or by reading records, come without it.
const std::string kTree = "*** in database main ***\n";

const DamageCase kCases[] = {
    {"free space not adding up", "types",
     [](std::string& f) {
         // Bytes 6 and 7 of a page hold the offset of its first free block, and the block starts
         // with its size. Taking 4 from that size spoils the page's sum of free space. The page
         // must have a free block for this to work.
         uint8_t* block = PageAt(f, 3) + v2::Get16(PageAt(f, 3) + 6, ByteOrder::Little);
         v2::Put16(block, uint16_t(v2::Get16(block, ByteOrder::Little) - 4), ByteOrder::Little);
         return kTree + "On tree page 3: initPage() returns error code 11";
     },
     true},
    {"key out of order", "types",
     [](std::string& f) {
         // Rows 1, 2, 3, 4 ... become 1, 2, 7, 4 ...
         v2::EncodeRowKey(PageAt(f, 3) + LayoutOf(f, 3).cells[2].offset + 12, 7);
         // Cells count from 0. The changed key sits in cell 2, but the report names cell 3, the
         // first whose key (4) is below the one before it (7).
         return kTree + "On page 3 cell 3: Key is out of order";
     },
     true},
    {"page never used", "types",
     [](std::string& f) {
         // The fixture has three pages, so the added one is page 4, and no tree or free list leads
         // to it.
         f.append(v2::kPageSize, '\0');
         return kTree + "Page 4 is never used";
     },
     true},
    {"free list shorter than counted", "freelist",
     [](std::string& f) {
         uint8_t* header = PageAt(f, 1);
         // The count of free pages is at byte 56 of page 1. Raised by one, it promises one page
         // more than the list holds.
         v2::Put32(header + 56, v2::Get32(header + 56, ByteOrder::Little) + 1, ByteOrder::Little);
         return kTree + "Main freelist: 1 pages missing from overflow list";
     },
     true},
    {"page of zeros", "big",
     [](std::string& f) {
         // Goes from the root through its first child to that child's first child, so the tree
         // needs at least three levels. The number must be read before the page is wiped.
         const uint32_t leaf = LayoutOf(f, LayoutOf(f, 3).cells[0].leftChild).cells[0].leftChild;
         std::fill(PageAt(f, leaf), PageAt(f, leaf) + v2::kPageSize, 0);
         return "Unused space at byte 8 of page " + std::to_string(leaf) + "\nOn tree page " + std::to_string(leaf)
              + ": no cells on a page below the root";
     },
     false},
    {"page reached twice", "big",
     [](std::string& f) {
         const v2::PageLayout root = LayoutOf(f, 3);
         // A cell starts with its left child's page number. Cell 0 now leads to the child of cell
         // 1, and since cell 0 is followed first, cell 1 is reported as the second reference.
         v2::Put32(PageAt(f, 3) + root.cells[0].offset, root.cells[1].leftChild, ByteOrder::Little);
         return "On page 3 cell 1: 2nd reference to page " + std::to_string(root.cells[1].leftChild);
     },
     false},
    {"overflow chain ending early", "overflow",
     [](std::string& f) {
         const v2::PageLayout page = LayoutOf(f, 3);
         const int cell = CellIndexOfRow(f, 3, 3);
         // The number of the first overflow page follows the 12 bytes of cell header and 236 bytes
         // of payload kept in the cell: 12 + 236 = 248.
         const uint32_t first = v2::Get32(PageAt(f, 3) + page.cells[cell].offset + 248, ByteOrder::Little);
         const uint32_t second = v2::Get32(PageAt(f, first), ByteOrder::Little);
         v2::Put32(PageAt(f, second), 0, ByteOrder::Little);
         const uint32_t payload = page.cells[cell].keySize + page.cells[cell].dataSize;
         // Rounds up to whole overflow pages of 1020 payload bytes. A payload of 5000 leaves 4764
         // bytes, (4764 + 1019) / 1020 = 5 pages; cut after the second, 3 are missing. The row
         // needs a chain longer than two pages.
         const uint32_t chain = (payload - 236 + 1019) / 1020;
         return "On page 3 cell " + std::to_string(cell) + ": " + std::to_string(chain - 2)
              + " pages missing from overflow list";
     },
     false},
    {"value no longer in its index", "big",
     [](std::string& f) {
         // The explicit length of 18 keeps the zero bytes inside the pattern. With the name in
         // front of the city, the match is the table's record and not the index entry, which holds
         // only the city.
         const size_t at = f.find(std::string("person 89126\0Hull\0", 18));
         // Byte 16 is the last letter of "Hull". The length stays the same, so the record can
         // still be read, but the key rebuilt from it is no longer in the index.
         f[at + 16] = 'k';
         return std::string("rowid 100 missing from index people_city");
     },
     true},
    {"record that cannot be read", "types",
     [](std::string& f) {
         // Skips 12 bytes of cell header and the 4-byte row key to reach the first byte of the
         // record header. 0xF0 makes it point past the end of this short record.
         PageAt(f, 3)[LayoutOf(f, 3).cells[0].offset + 12 + 4] = 0xF0;
         return std::string("rowid 1 of table typed cannot be read: a record header does not fit its record");
     },
     true},
};

class V2IntegrityDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(V2IntegrityDamage, NamesTheProblem)
{
    std::string bytes = ReadFile(FixturePath(std::string(GetParam().fixture) + ".db"));
    // Must run before the file is written, as it changes the bytes in place.
    const std::string expected = GetParam().damage(bytes);
    ScratchDir dir;
    const std::string path = dir.File("damaged.db");
    WriteFile(path, bytes);
    const std::string rows = Joined(Check(path));
    if (GetParam().whole)
        EXPECT_EQ(expected, rows);
    else
        EXPECT_NE(std::string::npos, rows.find(expected)) << rows;
    // The check only reports; it must leave even a damaged file byte for byte as it was.
    EXPECT_EQ(bytes, ReadFile(path));
}

// GoogleTest wants unique test names without spaces, so the case names pass through TestName and
// have to stay distinct.
INSTANTIATE_TEST_SUITE_P(Cases, V2IntegrityDamage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return TestName(info.param.name); });

TEST(V2Integrity, Version3FilesGetSQLite3sOwnCheck)
{
    ScratchDir dir;
    const std::string path = dir.File("v3.db");
    MakeVersion3Database(path, "CREATE TABLE t(a); INSERT INTO t VALUES(1);");
    EXPECT_EQ("ok", Joined(Check(path)));
    std::vector<std::string> rows, notes;
    std::string error;
    // A file that cannot be opened makes the call itself fail and fills the error, unlike damage,
    // which is reported in rows.
    EXPECT_FALSE(CheckDatabaseFile(dir.File("missing.db"), rows, notes, error));
    EXPECT_EQ("unable to open database: " + dir.File("missing.db"), error);
}

} // namespace
