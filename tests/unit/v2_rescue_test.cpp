// Rescue open of damaged version-2 files: every row whose record is whole is kept
// exactly, what is lost is said (table, pages, rows at least), and neither the file
// nor its journal is ever written.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/btree/btree_page.h"
#include "db/v2/image/file_image.h"
#include "db/v2/pages/format.h"
#include "fixture_json.h"
#include "test_support.h"
#include "v2_test_image.h"

namespace {

using v2::ByteOrder;

// Pages count from 1, so page 1 is at offset 0. The pointer goes into the string itself: writing
// through it damages the image, and resizing the string makes it invalid.
uint8_t* PageAt(std::string& file, uint32_t page)
{
    return reinterpret_cast<uint8_t*>(&file[(page - 1) * v2::kPageSize]);
}

void ZeroPage(std::string& file, uint32_t page)
{
    std::fill(PageAt(file, page), PageAt(file, page) + v2::kPageSize, 0);
}

// The rows of a table b-tree (small records, no overflow) that a walk reaches when
// only the pages alive() accepts can be read, and the page of every row.
struct TreeRows {
    std::set<int32_t> reached;
    // Holds each row of the tree, reached or not, so its keys include those of reached.
    std::map<int32_t, uint32_t> pageOf;
};

// Visits the tree in key order: the left child of a cell, the cell's own row, and the right child
// last. Interior pages hold rows as well. The walk goes on below pages that alive() refuses, in
// order to fill pageOf, so it must be given the undamaged bytes.
void WalkTree(const std::string& file, uint32_t page, const std::function<bool(uint32_t)>& alive, bool reachable,
              TreeRows& rows)
{
    v2::PageLayout layout;
    v2::ReadPageLayout(reinterpret_cast<const uint8_t*>(file.data()) + (page - 1) * v2::kPageSize, ByteOrder::Little,
                       layout);
    // Once false, this stays false for everything below: losing a leaf costs the rows on it,
    // losing an interior page costs its whole subtree, even where the child pages are intact.
    reachable = reachable && alive(page);
    for (int i = 0; i < layout.count; ++i) {
        if (layout.cells[i].leftChild)
            WalkTree(file, layout.cells[i].leftChild, alive, reachable, rows);
        // The key follows the 12 bytes at the start of the cell.
        const int32_t rowid = v2::DecodeRowKey(
            reinterpret_cast<const uint8_t*>(file.data()) + (page - 1) * v2::kPageSize + layout.cells[i].offset + 12);
        rows.pageOf[rowid] = page;
        if (reachable)
            rows.reached.insert(rowid);
    }
    if (layout.rightChild)
        WalkTree(file, layout.rightChild, alive, reachable, rows);
}

TreeRows RowsOfTree(const std::string& file, uint32_t root, const std::function<bool(uint32_t)>& alive)
{
    TreeRows rows;
    WalkTree(file, root, alive, true, rows);
    return rows;
}

// A leaf page of table people in big.db (root 3), with the rows on it.
uint32_t LeafOfPeople(const std::string& file, int32_t rowid)
{
    // Accepting each page fills pageOf completely. A rowid that is not in the table makes at()
    // throw.
    return RowsOfTree(file, 3, [](uint32_t) { return true; }).pageOf.at(rowid);
}

// Gives a fixture row the same form as ShownRows gives a queried one, since the two are compared
// as strings. The quotes tell an empty text from NULL.
std::string RowText(const JsonValue& row)
{
    std::string out;
    for (const JsonValue& cell : row.items)
        out += (out.empty() ? "" : "|") + (cell.IsNull() ? std::string("NULL") : "'" + cell.text + "'");
    return out;
}

// The rowid is selected first because the fixture rows start with it too, and sorted by so that
// the order does not depend on how the rows were rescued.
std::vector<std::string> ShownRows(dbConnection& connection, const std::string& table)
{
    dbResult result(&connection);
    EXPECT_TRUE(result.Query(dbText("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid"))) << dbBytes(result.GetError());
    std::vector<std::string> rows;
    for (int r = 0; r < result.GetRowCount(); ++r) {
        std::string out;
        for (int c = 0; c < result.GetColumnCount(); ++c) {
            const char* cell = result.GetCell(r, c);
            out += (c ? "|" : "") + (cell ? "'" + std::string(cell) + "'" : std::string("NULL"));
        }
        rows.push_back(out);
    }
    return rows;
}

struct RescueCase {
    const char* name;
    const char* fixture;
    const char* table;
    // Damages the file; returns the rowids of the table that must be kept (all
    // others are lost), given the undamaged bytes.
    std::function<std::set<int32_t>(std::string& file, const std::string& original)> damage;
    std::vector<std::string> said;  // what the report must say, each found in it
};

// The rowids come from the JSON description, not from the database file, so damage to the file
// cannot change them.
std::set<int32_t> AllRows(const std::string& fixture, const std::string& table)
{
    std::set<int32_t> rows;
    const JsonValue document = ParseJson(ReadFile(FixturePath(fixture + ".json")));
    for (const JsonValue& row : document["tables"][table]["rows"].items)
        rows.insert(std::stoi(row.items[0].text));
    return rows;
}

const RescueCase kCases[] = {
    {"zeroed leaf page", "big", "people",
     [](std::string& f, const std::string& original) {
         // The page is looked up in the original, and the expected rows are those a walk still
         // reaches without it.
         const uint32_t leaf = LeafOfPeople(original, 15000);
         ZeroPage(f, leaf);
         return RowsOfTree(original, 3, [leaf](uint32_t p) { return p != leaf; }).reached;
     },
     {" rows lost; pages not read whole: ", " is empty; its rows had rowids from ",
      "index people_city still lists ", " rows that table people lost: rowid "}},
    {"truncated file", "big", "people",
     [](std::string& f, const std::string& original) {
         // Multiplying before dividing rounds down once: 101 pages give 303 / 5 = 60. Rows on
         // pages inside the cut are lost as well when the page leading to them is beyond it, which
         // is why the walk decides what is kept.
         const uint32_t pages = uint32_t(original.size() / v2::kPageSize) * 3 / 5;
         f.resize(pages * v2::kPageSize);
         return RowsOfTree(original, 3, [pages](uint32_t p) { return p <= pages; }).reached;
     },
     {"table people: at least ", "beyond the end of the file; its rows had rowids above "}},
    {"zeroed header page", "types", "typed",
     [](std::string& f, const std::string&) {
         // The schema tree starts on page 2, so the tables can still be found without page 1 and
         // no row is lost.
         ZeroPage(f, 1);
         return AllRows("types", "typed");
     },
     {"page 1: its header is damaged; the file is read as a little-endian version-2 file"}},
    {"broken cell link", "types", "typed",
     [](std::string& f, const std::string&) {
         // The cells of page 3 linked after the third are lost.
         uint8_t* page = PageAt(f, 3);
         // Offset 4 of the page gives the first cell, and offset 6 of a cell gives the next one.
         // Two steps lead to the third cell, whose link is then set to 1018. The 12 bytes that
         // start a cell would end at 1030 there, past the 1024 of the page, so rows 1 to 3 remain.
         uint16_t cell = v2::Get16(page + 4, ByteOrder::Little);
         for (int i = 0; i < 2; ++i)
             cell = v2::Get16(page + cell + 6, ByteOrder::Little);
         v2::Put16(page + cell + 6, 1018, ByteOrder::Little);
         return std::set<int32_t>{1, 2, 3};
     },
     {"table typed: at least 1 row lost; pages not read whole: 3 (page 3 of table typed has a cell at a bad offset (1018))"}},
    {"record header not fitting", "types", "typed",
     [](std::string& f, const std::string&) {
         // Skips 8 bytes of page header, 12 of cell header and the 4-byte rowid key to get to the
         // first offset in the record of row 1. At 240 it points outside that record, and the row
         // is left out while its neighbours stay.
         PageAt(f, 3)[8 + 12 + 4] = 0xF0;
         std::set<int32_t> rows = AllRows("types", "typed");
         rows.erase(1);
         return rows;
     },
     {"rows left out: 1 (a record header does not fit its record)"}},
};

class V2Rescue : public ::testing::TestWithParam<RescueCase> {};

TEST_P(V2Rescue, KeepsEveryWholeRowAndSaysWhatIsLost)
{
    const RescueCase& test = GetParam();
    const std::string original = ReadFile(FixturePath(std::string(test.fixture) + ".db"));
    std::string bytes = original;
    // The damage is done to bytes, while original stays whole for working out which rows must
    // survive.
    const std::set<int32_t> kept = test.damage(bytes, original);
    ScratchDir dir;
    const std::string path = dir.File("damaged.db");
    WriteFile(path, bytes);

    // The plain open, or the first read of what is damaged, fails on it.
    dbConnection refused(path);
    // Some damage stops the plain open and some shows up first when the table is read. Either way
    // the connection must report that damage was the cause.
    if (refused.IsOpen()) {
        dbResult scan(&refused);
        EXPECT_FALSE(scan.Query(dbText(std::string("SELECT * FROM \"") + test.table + "\"")));
    }
    EXPECT_TRUE(refused.FailedOnDamage()) << dbBytes(refused.GetError());

    dbConnection connection("");
    ASSERT_TRUE(connection.Open(path, false, true)) << dbBytes(connection.GetError());
    EXPECT_TRUE(connection.IsRescued());
    EXPECT_TRUE(connection.IsReadOnly());
    const std::string report = dbBytes(connection.GetWarnings());
    // A position of 0 means that the report begins with these words; the texts of the case may
    // stand anywhere in it.
    EXPECT_EQ(0u, report.find("Opened for rescue, read-only")) << report;
    for (const std::string& said : test.said)
        EXPECT_NE(std::string::npos, report.find(said)) << said << "\n" << report;

    std::vector<std::string> expected;
    const JsonValue document = ParseJson(ReadFile(FixturePath(std::string(test.fixture) + ".json")));
    // Expected values come from the fixture's JSON, filtered by the kept rowids, so both a missing
    // row and a row too many fail the comparison.
    for (const JsonValue& row : document["tables"][test.table]["rows"].items)
        if (kept.count(std::stoi(row.items[0].text)))
            expected.push_back(RowText(row));
    EXPECT_EQ(expected, ShownRows(connection, test.table));
    EXPECT_EQ(bytes, ReadFile(path));
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the readable case name goes through TestName.
INSTANTIATE_TEST_SUITE_P(Cases, V2Rescue, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RescueCase>& info) { return TestName(info.param.name); });

// A value whose overflow chain breaks is kept up to the break and named in the
// report; the other rows stay whole.
TEST(V2Rescue, KeepsAValueUpToWhereItsOverflowChainBreaks)
{
    std::string bytes = ReadFile(FixturePath("overflow.db"));
    // Row 3 of table big (root 3) holds a 100 KB value; its chain's third page goes.
    uint8_t* page = PageAt(bytes, 3);
    uint16_t cell = v2::Get16(page + 4, ByteOrder::Little);
    // Follows the cell links of page 3 until the key is 3. It relies on that row being on the root
    // page itself.
    while (v2::DecodeRowKey(page + cell + 12) != 3)
        cell = v2::Get16(page + cell + 6, ByteOrder::Little);
    // The first overflow page number is at 248, after 12 bytes of cell header and 236 of payload.
    // An overflow page starts with the number of the next, so two steps lead from the first page
    // of the chain to the third.
    uint32_t overflow = v2::Get32(page + cell + 248, ByteOrder::Little);
    for (int i = 0; i < 2; ++i)
        overflow = v2::Get32(PageAt(bytes, overflow), ByteOrder::Little);
    ZeroPage(bytes, overflow);
    ScratchDir dir;
    const std::string path = dir.File("damaged.db");
    WriteFile(path, bytes);

    dbConnection connection("");
    ASSERT_TRUE(connection.Open(path, false, true)) << dbBytes(connection.GetError());
    const JsonValue document = ParseJson(ReadFile(FixturePath("overflow.json")));
    const std::vector<std::string> shown = ShownRows(connection, "big");
    const std::vector<JsonValue>& rows = document["tables"]["big"]["rows"].items;
    ASSERT_EQ(rows.size(), shown.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        // Row 3 is left out here because its payload is cut short; it is checked on its own below.
        if (rows[r].items[0].text != "3") {
            EXPECT_EQ(RowText(rows[r]), shown[r]);
        }
    }

    dbResult result(&connection);
    ASSERT_TRUE(result.Query("SELECT payload FROM big WHERE id = 3"));
    const std::string kept = result.GetCell(0, 0);
    // Item 0 is the rowid, so item 3 is the third column, payload; row 3 is at index 2.
    const std::string stored = rows[2].items[3].text;
    EXPECT_LT(kept.size(), stored.size());
    // The two intact overflow pages carry 1020 bytes each after their 4-byte link, 2040 in all, so
    // more than 2000 bytes of the value have to survive.
    EXPECT_GT(kept.size(), 2000u);
    EXPECT_EQ(stored.substr(0, kept.size()), kept);
    const std::string report = dbBytes(connection.GetWarnings());
    // The stored size counts the closing zero, hence the + 1.
    EXPECT_NE(std::string::npos, report.find("table big, row 3, column payload: only " + std::to_string(kept.size())
                                             + " of " + std::to_string(stored.size() + 1) + " bytes kept"))
        << report;
    EXPECT_NE(std::string::npos, report.find("Kept 2 tables with 14 rows.")) << report;
}

// The NULL that a broken chain leaves in a NOT NULL column does not cost the row.
TEST(V2Rescue, KeepsARowWhoseDamageLeavesNullInANotNullColumn)
{
    std::string bytes = MakeTestImage({{"CREATE TABLE t(a text, b text NOT NULL)", "t",
                                        {{1, {std::string(3000, 'a'), "b"}}, {2, {"short", "b"}}}}});
    uint8_t* page = PageAt(bytes, 3);
    const uint16_t cell = v2::Get16(page + 4, ByteOrder::Little);
    // Row 1 is too long for its cell, and with its overflow link set to 0 the chain breaks at
    // once. Column a keeps what lies in the cell; b comes after the 3000 bytes of a, so nothing of
    // it is left and it reads as NULL.
    v2::Put32(page + cell + 248, 0, ByteOrder::Little);
    ScratchDir dir;
    const std::string path = dir.File("damaged.db");
    WriteFile(path, bytes);

    dbConnection connection("");
    ASSERT_TRUE(connection.Open(path, false, true)) << dbBytes(connection.GetError());
    const std::vector<std::string> rows = ShownRows(connection, "t");
    // Two rows must come back although b is declared NOT NULL and has lost its value in the first.
    ASSERT_EQ(2u, rows.size()) << dbBytes(connection.GetWarnings());
    EXPECT_EQ(0u, rows[0].find("'1'|'aaaa"));
    EXPECT_EQ("|NULL", rows[0].substr(rows[0].size() - 5));
    EXPECT_EQ("'2'|'short'|'b'", rows[1]);
    EXPECT_NE(std::string::npos, dbBytes(connection.GetWarnings()).find("and 1 later value is lost (NULL)"));
}

// A row of sqlite_master that cannot be read is skipped; the other objects stay.
TEST(V2Rescue, SkipsAnUnreadableSchemaRow)
{
    std::string bytes = ReadFile(FixturePath("many-tables.db"));
    const JsonValue document = ParseJson(ReadFile(FixturePath("many-tables.json")));
    // The record of the first table's row: its header made to overrun the record.
    const std::string first = document["objects"].items[0]["sql"].text;
    const size_t at = bytes.find(first);
    ASSERT_NE(std::string::npos, at);
    // The type field is the first value of a schema record, so the nearest "table" with its zero
    // before the SQL text marks where the values begin. Five fields have six offsets, one byte
    // wide in a short record, which puts the first offset six bytes earlier.
    size_t record = bytes.rfind(std::string("table\0", 6), at);
    ASSERT_NE(std::string::npos, record);
    bytes[record - 6] = char(0xF0);  // the record's first offset
    ScratchDir dir;
    const std::string path = dir.File("damaged.db");
    WriteFile(path, bytes);

    dbConnection connection("");
    ASSERT_TRUE(connection.Open(path, false, true)) << dbBytes(connection.GetError());
    const std::string report = dbBytes(connection.GetWarnings());
    EXPECT_NE(std::string::npos, report.find("sqlite_master: at least 1 row lost; rows left out: ")) << report;
    dbResult result(&connection);
    ASSERT_TRUE(result.Query("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
    const size_t tables = document["tables"].members.size();
    // Exactly one table is missing, the one whose row was damaged.
    EXPECT_EQ(std::to_string(tables - 1), result.GetCell(0, 0));
}

// A hot journal is read around: the file is shown as stored, and no statement,
// copy or attachment can write the file or its journal.
TEST(V2Rescue, NeverWritesTheFileOrItsJournal)
{
    ScratchDir dir;
    const std::string path = dir.File("hot.db");
    const std::string bytes = ReadFile(FixturePath("hot-update.db"));
    const std::string journal = ReadFile(FixturePath("hot-update.db-journal"));
    WriteFile(path, bytes);
    WriteFile(path + "-journal", journal);
    // The modification time is kept as well as the bytes, so that rewriting the file with the same
    // content would also be noticed.
    struct stat before;
    ASSERT_EQ(0, stat(path.c_str(), &before));

    {
        // The connection lives in a block of its own, so it is closed before the files are
        // compared and a write made on closing would show.
        dbConnection connection("");
        ASSERT_TRUE(connection.Open(path, false, true)) << dbBytes(connection.GetError());
        const std::string report = dbBytes(connection.GetWarnings());
        EXPECT_NE(std::string::npos, report.find("hot.db-journal of a change another program did not finish is left as "
                                                 "it is, not played back"))
            << report;
        dbResult result(&connection);
        ASSERT_TRUE(result.Query("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
        const std::string table = "SELECT name FROM sqlite_master WHERE type = 'table'";
        ASSERT_TRUE(result.Query(table));
        // The name is copied into the new statement before Query runs, because the same result
        // object is used again.
        ASSERT_TRUE(result.Query(dbText("SELECT count(*) FROM \"" + std::string(result.GetCell(0, 0)) + "\"")));
        EXPECT_STREQ("1359", result.GetCell(0, 0));  // what the file holds without its journal

        for (const char* sql : {"CREATE TABLE t(a)", "VACUUM", "PRAGMA default_cache_size = 10"})
            EXPECT_FALSE(result.Query(sql)) << sql;
        const std::string copy = dir.File("copy.db");
        // The targets are the file, its journal, and the journal as a URI whose mode asks for
        // writing and creating, so naming it another way must not get round the refusal.
        for (const std::string& target : {path, path + "-journal", "file:" + path + "-journal?mode=rwc"}) {
            EXPECT_FALSE(result.Query(dbText("VACUUM INTO '" + target + "'"))) << target;
            EXPECT_FALSE(result.Query(dbText("ATTACH '" + target + "' AS other"))) << target;
        }
        // Copying to a different file still works, which shows that the refusals above depend on
        // the target and not on the statement.
        EXPECT_TRUE(result.Query(dbText("VACUUM INTO '" + copy + "'"))) << dbBytes(result.GetError());
    }
    EXPECT_EQ(bytes, ReadFile(path));
    EXPECT_EQ(journal, ReadFile(path + "-journal"));
    struct stat after;
    ASSERT_EQ(0, stat(path.c_str(), &after));
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

} // namespace
