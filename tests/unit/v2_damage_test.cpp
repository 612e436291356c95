// Damaged version-2 files fail to open with "database disk image is malformed"
// and a short reason, and are left exactly as they were.
#include <gtest/gtest.h>

#include <functional>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/pages/format.h"
#include "test_support.h"

namespace {

using v2::ByteOrder;

// Pages count from 1, so with 1024-byte pages page 3 starts at byte 2048. The pointer leads into
// the string itself: writes through it damage the file image, and resizing the string makes it
// invalid.
uint8_t* PageAt(std::string& file, uint32_t page)
{
    return reinterpret_cast<uint8_t*>(&file[(page - 1) * v2::kPageSize]);
}

// Offsets of cells count from the start of their page. Zero means that the page has no cell.
uint16_t FirstCell(std::string& file, uint32_t page)
{
    return v2::Get16(PageAt(file, page) + 4, ByteOrder::Little);
}

// The cells of a page form a linked list, each holding the offset of the next one; zero ends it.
uint16_t NextCell(std::string& file, uint32_t page, uint16_t cell)
{
    return v2::Get16(PageAt(file, page) + cell + 6, ByteOrder::Little);
}

// Adds the key size and the data size. Each is split into a low 16-bit part and a high byte, so a
// low part of 5 with a high byte of 1 means 65541.
uint32_t Payload(std::string& file, uint32_t page, uint16_t cell)
{
    const uint8_t* c = PageAt(file, page) + cell;
    return v2::Get16(c + 4, ByteOrder::Little) + 65536u * c[8] + v2::Get16(c + 10, ByteOrder::Little) + 65536u * c[9];
}

// The first cell of page 3 (the root of the fixture's first table) that continues on overflow pages.
uint16_t OverflowingCell(std::string& file)
{
    for (uint16_t cell = FirstCell(file, 3); cell != 0; cell = NextCell(file, 3, cell))
        if (Payload(file, 3, cell) > v2::kMaxLocalPayload)
            return cell;
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and a cell offset is still returned for the caller to go on with.
    ADD_FAILURE() << "no overflowing cell on page 3";
    return FirstCell(file, 3);
}

// The page number follows the cell's 12-byte header and 236 bytes of payload kept on the page,
// which makes 248. It is there only in a cell that overflows, hence the search for one.
uint32_t FirstOverflowPage(std::string& file)
{
    return v2::Get32(PageAt(file, 3) + OverflowingCell(file) + 248, ByteOrder::Little);
}

// The first free block of page 3.
uint16_t FirstFreeBlock(std::string& file)
{
    return v2::Get16(PageAt(file, 3) + 6, ByteOrder::Little);
}

// Overwrites in place at the first match, so the file keeps its length and every other offset
// stays right. The two texts should be equally long. The ASSERT leaves only this function; the
// test is marked failed but runs on.
void Replace(std::string& file, const std::string& from, const std::string& to)
{
    const size_t at = file.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    file.replace(at, to.size(), to);
}

// One way to break a fixture: the function edits the file's bytes in memory, before the test
// writes them to disk.
struct DamageCase {
    const char* name;
    const char* fixture;
    std::function<void(std::string&)> damage;
    const char* reason;  // what the message says after "database disk image is malformed: "
};

// Each damage should trip just the check its reason names, so the rest of the page has to stay
// consistent. In the first case the length 14 is given because the texts contain zero bytes, and
// the literal is split before the digit so that "\0" and "3" are not read as one octal escape.
const DamageCase kCases[] = {
    {"root page beyond the end", "types",
     [](std::string& f) { Replace(f, std::string("typed\0typed\0" "3\0", 14), std::string("typed\0typed\0" "9\0", 14)); },
     "the root page 9 of table typed is beyond the end of the file"},
    {"child beyond the end", "big",
     [](std::string& f) { v2::Put32(PageAt(f, 3), 99999, ByteOrder::Little); },
     "page 3 of table people points to page 99999, beyond the end of the file"},
    {"child loops back to the root", "big",
     [](std::string& f) { v2::Put32(PageAt(f, 3), 3, ByteOrder::Little); },
     "page 3 of table people is used twice"},
    {"cell offset outside the page", "types",
     [](std::string& f) { v2::Put16(PageAt(f, 3) + 4, 1016, ByteOrder::Little); },
     "page 3 of table typed has a cell at a bad offset (1016)"},
    {"cell running past its page", "types",
     [](std::string& f) {
         // The new cell's 12-byte header still fits, ending at 1012, but its key of 4 and data of
         // 100 bytes would reach 1116 on a page of 1024.
         uint8_t* page = PageAt(f, 3);
         v2::Put16(page + 524 + 6, 1000, ByteOrder::Little);  // the last cell now links to a cell at 1000
         v2::Put16(page + 1000 + 4, 4, ByteOrder::Little);
         v2::Put16(page + 1000 + 10, 100, ByteOrder::Little);
     },
     "a cell runs past the end of page 3 of table typed"},
    {"cells overlapping", "types",
     [](std::string& f) { v2::Put16(PageAt(f, 3) + 524 + 6, 96, ByteOrder::Little); },
     "page 3 of table typed has overlapping cells"},
    {"free space not adding up", "types",
     [](std::string& f) {
         // The block's size is its first field. Taking 4 from it leaves every offset valid, so
         // only the sum of the free space is wrong.
         uint8_t* block = PageAt(f, 3) + FirstFreeBlock(f);
         v2::Put16(block, uint16_t(v2::Get16(block, ByteOrder::Little) - 4), ByteOrder::Little);
     },
     "the free space of page 3 of table typed does not add up"},
    {"record header not fitting", "types",
     [](std::string& f) { PageAt(f, 3)[8 + 12 + 4] = 0xF0; },
     "row 1 of table typed: a record header does not fit its record"},
    {"rows out of order", "types",
     [](std::string& f) { v2::EncodeRowKey(PageAt(f, 3) + 96 + 12, 7); },
     "the rows of table typed are out of order at rowid 3"},
    {"overflow chain ending early", "overflow",
     [](std::string& f) { v2::Put32(PageAt(f, FirstOverflowPage(f)), 0, ByteOrder::Little); },
     "ends early"},
    {"overflow chain looping", "overflow",
     [](std::string& f) { const uint32_t first = FirstOverflowPage(f); v2::Put32(PageAt(f, first), first, ByteOrder::Little); },
     "is used twice"},
    {"overflow page beyond the end", "overflow",
     [](std::string& f) { v2::Put32(PageAt(f, 3) + OverflowingCell(f) + 248, 5000000, ByteOrder::Little); },
     "points to page 5000000, beyond the end of the file"},
    {"tree deeper than any real file", "types",
     [](std::string& f) {
         // Page 3 on: interior pages of one cell each, every one the left child of the one before.
         f.resize(50 * v2::kPageSize);
         // Builds 47 levels, page 3 leading to 4 and so on until 49 leads to 50, the last page
         // after the resize. Every page adds up, so that depth is what fails: 8 bytes of header, a
         // 16-byte cell (12 of header, 4 of key) and a free block of 1000 make 1024.
         for (uint32_t page = 3; page < 50; ++page) {
             uint8_t* p = PageAt(f, page);
             std::fill(p, p + v2::kPageSize, 0);
             v2::Put32(p, 49, ByteOrder::Little);              // right child
             v2::Put16(p + 4, 8, ByteOrder::Little);           // the cell
             v2::Put16(p + 6, 24, ByteOrder::Little);          // the free block after it
             v2::Put32(p + 8, page + 1, ByteOrder::Little);    // its left child
             v2::Put16(p + 8 + 4, 4, ByteOrder::Little);       // key size; data size 0
             v2::Put16(p + 24, 1024 - 24, ByteOrder::Little);
         }
     },
     "table typed is deeper than any real file"},
    {"empty interior child", "big",
     [](std::string& f) {
         // The first four bytes of an interior page hold its right child. Zeroing that whole page
         // leaves it with no first cell and no child.
         const uint32_t child = v2::Get32(PageAt(f, 3), ByteOrder::Little);
         std::fill(PageAt(f, child), PageAt(f, child) + v2::kPageSize, 0);
     },
     "is empty"},
};

class V2Damage : public ::testing::TestWithParam<DamageCase> {};

// What the open, or else the first scan of a table, reports; empty when neither fails.
std::string FirstDamageFound(dbConnection& connection)
{
    if (!connection.IsOpen())
        return dbBytes(connection.GetError());
    dbResult tables(&connection);
    if (!tables.Query("SELECT name FROM sqlite_master WHERE type = 'table'"))
        return dbBytes(tables.GetError());
    for (int row = 0; row < tables.GetRowCount(); ++row) {
        dbResult scan(&connection);
        if (!scan.Query(dbText(std::string("SELECT * FROM \"") + tables.GetCell(row, 0) + "\"")))
            return dbBytes(scan.GetError());
    }
    return "";
}

// The open fails on damage it reads (the schema, the root page of each tree); other
// damage fails the first statement that reads it. Either way with the reason, and
// nothing is written.
TEST_P(V2Damage, FailsWithTheReasonAndLeavesTheFile)
{
    const DamageCase& damage = GetParam();
    std::string bytes = ReadFile(FixturePath(std::string(damage.fixture) + ".db"));
    damage.damage(bytes);
    ScratchDir dir;
    const std::string path = dir.File("damaged.db");
    WriteFile(path, bytes);

    dbConnection connection(path);
    const std::string error = FirstDamageFound(connection);
    EXPECT_EQ(0u, error.find("database disk image is malformed: ")) << error;
    EXPECT_NE(std::string::npos, error.find(damage.reason)) << error;
    EXPECT_EQ(bytes, ReadFile(path));
}

// The tests are named after the cases, so two cases must not share a name.
INSTANTIATE_TEST_SUITE_P(Cases, V2Damage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return TestName(info.param.name); });

} // namespace
