// Schema changes that SQLite 3 carries out on the working copy's rows: the stored
// cells that keep their values keep their bytes, and rows that a statement made anew
// are written as the working copy holds them.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "test_support.h"
#include "v2_save_check.h"
#include "v2_test_image.h"

namespace {

using v2test::Cell;

std::string Execute(dbConnection& connection, const std::string& sql)
{
    dbResult result(&connection);
    return result.Query(dbText(sql)) ? "" : dbBytes(result.GetError());
}

// Files hold old bytes in unused space: the engine's, and the pages a change left alone.
v2test::StoredFile Stored(const std::string& path)
{
    std::string problems;
    v2test::StoredFile file = v2test::ReadStoredFile(path, problems, false);
    EXPECT_EQ("", problems);
    return file;
}

// The stored bytes of every cell of typed (the table of the types fixture), by column name.
std::map<std::string, std::vector<std::string>> CellsByColumn(const v2test::StoredFile& file, const std::string& table,
                                                               const std::vector<std::string>& columns)
{
    std::map<std::string, std::vector<std::string>> cells;
    for (const v2test::StoredRow& row : file.tables.at(table))
        for (size_t c = 0; c < columns.size() && c < row.raw.size(); ++c)
            cells[columns[c]].push_back(row.raw[c]);
    return cells;
}

TEST(V2SaveSchema, AlteredTablesKeepTheStoredBytesOfTheirCells)
{
    const std::vector<std::string> columns = {"i", "v", "t", "r", "n", "vc", "bl", "d", "s"};
    struct Case {
        const char* sql;
        const char* table;
        std::vector<std::string> columns;  // after the change
    };
    const Case cases[] = {
        {"ALTER TABLE typed ADD COLUMN extra", "typed", {"i", "v", "t", "r", "n", "vc", "bl", "d", "s", "extra"}},
        {"ALTER TABLE typed RENAME TO renamed", "renamed", columns},
        {"ALTER TABLE typed RENAME COLUMN i TO ii", "typed", {"ii", "v", "t", "r", "n", "vc", "bl", "d", "s"}},
        {"ALTER TABLE typed DROP COLUMN bl", "typed", {"i", "v", "t", "r", "n", "vc", "d", "s"}},
    };
    ScratchDir dir;
    const std::string path = dir.File("types.db");
    WriteFile(path, ReadFile(FixturePath("types.db")));
    const std::map<std::string, std::vector<std::string>> before = CellsByColumn(Stored(path), "typed", columns);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        WriteFile(path, ReadFile(FixturePath("types.db")));
        dbConnection connection(dbText(path));
        ASSERT_EQ("", Execute(connection, c.sql));
        const v2test::StoredFile saved = Stored(path);
        std::map<std::string, std::vector<std::string>> after = CellsByColumn(saved, c.table, c.columns);
        after["i"] = after.count("ii") ? after["ii"] : after["i"];
        after.erase("ii");
        for (const auto& column : before) {
            if (after.count(column.first)) {
                EXPECT_EQ(column.second, after[column.first]) << column.first;
            }
        }
        if (after.count("extra")) {
            EXPECT_EQ(std::vector<std::string>(9), after["extra"]);
        }
    }
}

// ALTER TABLE, which the 2.8 engine lacks, leaves in the file the texts SQLite 3 makes
// of the stored ones: the table's own words and types, and the objects that name it.
TEST(V2SaveSchema, AlteredTablesKeepTheirOwnTexts)
{
    ScratchDir dir;
    const std::string path = dir.File("altered.db");
    {
        dbConnection maker(dbText(path));
        ASSERT_EQ("", Execute(maker, "CREATE TABLE t(i integer, b blob, c varchar(5) DEFAULT 'x');"
                                     "CREATE INDEX ti ON t(i);"
                                     "CREATE VIEW tv AS SELECT i, c FROM t;"
                                     "CREATE TRIGGER tt AFTER INSERT ON t BEGIN SELECT new.i; END;"
                                     "INSERT INTO t VALUES('007', 'b', 'c')"));
    }
    dbConnection connection(dbText(path));
    for (const char* sql : {"ALTER TABLE t ADD COLUMN extra text DEFAULT 'e'", "ALTER TABLE t RENAME COLUMN i TO ii",
                            "ALTER TABLE t DROP COLUMN b", "ALTER TABLE t RENAME TO renamed"})
        ASSERT_EQ("", Execute(connection, sql)) << sql;
    std::map<std::string, std::string> texts;
    for (const v2::MasterRow& row : Stored(path).master)
        texts[row.name] = row.sql;
    EXPECT_EQ("CREATE TABLE \"renamed\"(ii integer, c varchar(5) DEFAULT 'x', extra text DEFAULT 'e')", texts["renamed"]);
    EXPECT_EQ("CREATE INDEX ti ON \"renamed\"(ii)", texts["ti"]);
    EXPECT_EQ("CREATE VIEW tv AS SELECT ii, c FROM \"renamed\"", texts["tv"]);
    EXPECT_EQ("CREATE TRIGGER tt AFTER INSERT ON \"renamed\" BEGIN SELECT new.ii; END", texts["tt"]);
    dbConnection reopened(dbText(path));
    EXPECT_EQ("", dbBytes(reopened.GetWarnings()));
    dbResult rows(&reopened);
    ASSERT_TRUE(rows.Query("SELECT tv.ii, tv.c, extra FROM tv, renamed WHERE renamed.ii = 7")) << dbBytes(rows.GetError());
    ASSERT_EQ(1, rows.GetRowCount());
    EXPECT_STREQ("007", rows.GetCell(0, 0));
    EXPECT_STREQ("e", rows.GetCell(0, 2));
}

// Rows a statement made anew in a table of the same name are not taken for the stored
// rows of the same rowids, though no change of theirs was noted one by one.
TEST(V2SaveSchema, ATableMadeAgainHoldsItsNewRows)
{
    ScratchDir dir;
    const std::string path = dir.File("types.db");
    WriteFile(path, ReadFile(FixturePath("types.db")));
    dbConnection connection(dbText(path));
    ASSERT_EQ("", Execute(connection, "CREATE TEMP TABLE keep AS SELECT rowid AS id, * FROM typed;"
                                  "DROP TABLE typed;"
                                  "CREATE TABLE typed AS SELECT i AS v, v AS i FROM keep WHERE id <= 2"));
    const v2test::StoredFile saved = Stored(path);
    ASSERT_EQ(1u, saved.master.size());
    // The 2.8 engine's own text for a table made from a query.
    EXPECT_EQ("CREATE TABLE typed(v,i)", saved.master[0].sql);
    const std::vector<v2test::StoredRow>& rows = saved.tables.at("typed");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ((std::vector<Cell>{std::string("1"), std::string("one")}), rows[0].values);
    EXPECT_EQ((std::vector<Cell>{Cell(), Cell()}), rows[1].values);
}

// A column that is the rowid to the 2.8 engine but not to SQLite 3 (its type has a
// second word): its value is the row's key, stored as NULL.
TEST(V2SaveSchema, TheRowidColumnOfThe28EngineIsTheRowKey)
{
    ScratchDir dir;
    const std::string path = dir.File("alias.db");
    dbConnection connection(dbText(path));
    ASSERT_EQ("", Execute(connection, "CREATE TABLE ua(id INTEGER UNSIGNED PRIMARY KEY, v);"
                                  "INSERT INTO ua VALUES(5, 'five'); INSERT INTO ua(v) VALUES('auto')"));
    v2test::StoredFile saved = Stored(path);
    ASSERT_EQ(2u, saved.tables.at("ua").size());
    EXPECT_EQ(5, saved.tables.at("ua")[0].rowid);
    EXPECT_EQ("", saved.tables.at("ua")[0].raw[0]);
    EXPECT_EQ(6, saved.tables.at("ua")[1].rowid);  // the largest rowid and one
    ASSERT_EQ("", Execute(connection, "UPDATE ua SET id = 9 WHERE v = 'five'"));
    EXPECT_EQ(9, Stored(path).tables.at("ua")[1].rowid);

    // The new row takes the key 10, which the next one then cannot have; the first stays done.
    EXPECT_EQ("PRIMARY KEY must be unique", Execute(connection, "INSERT INTO ua(v) VALUES('x'); INSERT INTO ua VALUES(10, 'ten')"));
    saved = Stored(path);
    ASSERT_EQ(3u, saved.tables.at("ua").size());
    EXPECT_EQ(10, saved.tables.at("ua")[2].rowid);
    EXPECT_EQ(Cell("x"), saved.tables.at("ua")[2].values[1]);
}

} // namespace

namespace {

TEST(V2SaveSchema, AFileKeepsItsByteOrder)
{
    ScratchDir dir;
    const std::string path = dir.File("big-endian.db");
    WriteFile(path, MakeTestImage({{"CREATE TABLE t(a, b text)", "t", {{1, {"007", "x"}}, {2, {"2", "y"}}}}},
                                  v2::ByteOrder::Big));
    dbConnection connection(dbText(path));
    ASSERT_EQ("", Execute(connection, "UPDATE t SET b = 'changed' WHERE rowid = 2; CREATE INDEX ta ON t(a)"));
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(std::string("\xDA\xE3\x75\x28", 4), bytes.substr(v2::kMagicOffset, 4));
    const v2test::StoredFile saved = Stored(path);
    ASSERT_EQ(2u, saved.tables.at("t").size());
    EXPECT_EQ(std::string("007", 4), saved.tables.at("t")[0].raw[0]);
    EXPECT_EQ(Cell("changed"), saved.tables.at("t")[1].values[1]);
    EXPECT_EQ(2u, saved.indexKeys.at("ta").size());
}

} // namespace
