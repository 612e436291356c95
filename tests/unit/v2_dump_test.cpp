// SQL dump: run on a new version-2 file, the dump of every fixture rebuilds the same
// stored texts under the same rowids; a version-3 dump rebuilds the same typed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>
#include <tuple>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/file_check.h"
#include "db/v2/image/database_reader.h"
#include "sql/statements.h"
#include "test_support.h"

namespace {

// What a version-2 file stores: its sqlite_master rows, and every table's rows with
// the raw text of each field (none for NULL).
struct StoredContent {
    // Type, name, table name, whether there is SQL, and the SQL. Root pages are left out, so a
    // rebuilt file may place its trees elsewhere and still compare equal.
    std::vector<std::tuple<std::string, std::string, std::string, bool, std::string>> objects;
    // Keyed by table name; each row is its rowid and its fields. The bool is true for a stored
    // value, so NULL (false, "") stays different from empty text (true, "").
    std::map<std::string, std::vector<std::pair<int32_t, std::vector<std::pair<bool, std::string>>>>> rows;
};

// Reads the bytes on disk through DatabaseReader, not through a connection. The checks are EXPECTs
// because ASSERT needs a function that returns void.
StoredContent ReadStored(const std::string& path)
{
    StoredContent content;
    const std::string bytes = ReadFile(path);
    v2::FileImage image;
    std::string error;
    EXPECT_TRUE(image.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) << error;
    v2::DatabaseReader reader(image);
    std::vector<v2::MasterRow> master;
    EXPECT_TRUE(reader.ReadMaster(master, error)) << error;
    for (const v2::MasterRow& row : master) {
        content.objects.emplace_back(row.type, row.name, row.tableName, row.hasSql, row.sql);
        if (row.type != "table")
            continue;
        // Indexing makes the entry before any row is read, so a table without rows still takes
        // part in the comparison.
        auto& rows = content.rows[row.name];
        EXPECT_TRUE(reader.ReadTable(row.rootPage, row.name, 0, [&](int32_t rowid, const v2::RecordView& record,
                                                                     std::string&) {
            rows.emplace_back(rowid, std::vector<std::pair<bool, std::string>>());
            for (size_t f = 0; f < record.FieldCount(); ++f)
                rows.back().second.emplace_back(!record.Field(f).IsNull(),
                                                std::string(record.Text(f), record.TextSize(f)));
            return true;
        }, error)) << error;
    }
    // sqlite_master's order follows the order the objects were made in.
    std::sort(content.objects.begin(), content.objects.end());
    return content;
}

// Runs the SQL on a connection as Execute does: statement by statement, saved once.
void RunAll(dbConnection& connection, const std::string& sql)
{
    connection.BeginBatch();
    for (const dbStatement& statement : SplitStatementsAt(dbText(sql))) {
        dbResult result(&connection);
        ASSERT_TRUE(result.Query(statement.RunText()))
            << dbBytes(result.GetError()) << "\n" << dbBytes(statement.m_text).substr(0, 300);
    }
    wxString error;
    ASSERT_TRUE(connection.EndBatch(error)) << dbBytes(error);
}

class V2Dump : public ::testing::TestWithParam<const char*> {};

TEST_P(V2Dump, RebuildsTheSameStoredTexts)
{
    ScratchDir dir;
    const std::string source = dir.File("source.db");
    // Works on a copy, because opening a database with a left-over journal changes the file.
    WriteFile(source, ReadFile(FixturePath(std::string(GetParam()) + ".db")));
    // The journal must follow the copy's new name: SQLite looks for the database's path plus
    // "-journal", here source.db-journal.
    if (FileExists(FixturePath(std::string(GetParam()) + ".db-journal")))
        WriteFile(source + "-journal", ReadFile(FixturePath(std::string(GetParam()) + ".db-journal")));
    std::string sql;
    {
        dbConnection connection(source);
        ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
        wxString error;
        ASSERT_TRUE(connection.Dump(sql, error)) << dbBytes(error);
    }
    const std::string rebuilt = dir.File("rebuilt.db");
    {
        dbConnection connection(rebuilt);
        ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
        RunAll(connection, sql);
    }
    // The source is read only after the connection above has opened it and rolled back any
    // left-over journal. Read earlier, it could show an unfinished change that the dump does not
    // hold.
    const StoredContent expected = ReadStored(source), got = ReadStored(rebuilt);
    EXPECT_EQ(expected.objects, got.objects);
    EXPECT_EQ(expected.rows, got.rows);
    std::vector<std::string> rows, notes;
    std::string error;
    ASSERT_TRUE(CheckDatabaseFile(rebuilt, rows, notes, error)) << error;
    // Equal contents say nothing about the indexes, so the file check must also return exactly one
    // row, "ok".
    EXPECT_EQ(std::vector<std::string>{"ok"}, rows);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, V2Dump, ::testing::ValuesIn(kV2Fixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) { return TestName(info.param); });

TEST(V2DumpVersion3, RebuildsTheSameTypedValues)
{
    ScratchDir dir;
    const std::string source = dir.File("typed.db");
    // Column a has no type, so it keeps each value's own type; b is TEXT, yet '007' must not come
    // back as 7 and x'00ff' must stay a blob. 9e999 overflows to infinity, x'' and '' are an empty
    // blob and an empty text, and the last integer is the smallest that 64 bits hold.
    MakeVersion3Database(source, "CREATE TABLE t(a, b TEXT);"
                                 "INSERT INTO t VALUES(7, '007'), (0.1, 'it''s'), (1e300, NULL), (-0.5, x'00ff'),"
                                 "(9e999, ''), (x'', 'two\nlines'), (-9223372036854775808, 'min');"
                                 "CREATE INDEX tb ON t(b); CREATE VIEW v AS SELECT a FROM t;");
    dbConnection connection(source);
    std::string sql;
    wxString error;
    ASSERT_TRUE(connection.Dump(sql, error)) << dbBytes(error);
    const std::string rebuilt = dir.File("rebuilt.db");
    MakeVersion3Database(rebuilt, sql);
    // quote() gives text for every value: NULL becomes the word NULL, so no cell is a null pointer
    // when the strings are joined below, and x'00ff' becomes X'00FF', so its zero byte cannot cut
    // the text short.
    const std::string query = "SELECT quote(a), typeof(a), quote(b) FROM t ORDER BY rowid";
    auto values = [&](const std::string& path) {
        dbConnection db(path);
        dbResult result(&db);
        EXPECT_TRUE(result.Query(query)) << dbBytes(result.GetError());
        std::vector<std::string> out;
        for (int r = 0; r < result.GetRowCount(); ++r)
            out.push_back(std::string(result.GetCell(r, 0)) + "|" + result.GetCell(r, 1) + "|" + result.GetCell(r, 2));
        return out;
    };
    EXPECT_EQ(values(source), values(rebuilt));
    // Two empty results would also be equal; the count shows that all seven inserted rows arrived.
    EXPECT_EQ(7u, values(rebuilt).size());
}

} // namespace
