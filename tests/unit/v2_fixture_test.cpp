// Every fixture made by the genuine 2.8 engine opens and shows what its JSON
// document says it holds: the working copy through the connection, and the raw
// fields that a writer copies back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/stat.h>

#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/image/database_reader.h"
#include "db/v2/store/working_copy.h"
#include "fixture_json.h"
#include "test_support.h"

namespace {

// Makes an SQL identifier by doubling each inner double quote: a"b becomes "a""b". Table and view
// names from the fixtures may hold spaces, quotes or keywords.
std::string Quote(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// One row of a query as texts, NULL as none.
using TextRow = std::vector<std::pair<bool, std::string>>;

// Gives a JSON row the same shape as ResultRow gives a query row, so the two can be compared cell
// by cell. In table rows the first cell is the rowid.
TextRow JsonRow(const JsonValue& row)
{
    TextRow out;
    for (const JsonValue& cell : row.items)
        out.emplace_back(!cell.IsNull(), cell.text);
    return out;
}

// Joins the cells for comparison and for readable failures: a text a and a NULL give 'a'|NULL. The
// quotes keep the text NULL apart from a real NULL. No cell adds an empty string, so an empty out
// means the first cell.
std::string Show(const TextRow& row)
{
    std::string out;
    for (const auto& cell : row)
        out += (out.empty() ? "" : "|") + (cell.first ? "'" + cell.second + "'" : std::string("NULL"));
    return out;
}

// A null pointer from GetCell means NULL and becomes (false, ""), while an empty text becomes
// (true, "").
TextRow ResultRow(const dbResult& result, int row)
{
    TextRow out;
    for (int c = 0; c < result.GetColumnCount(); ++c) {
        const char* cell = result.GetCell(row, c);
        out.emplace_back(cell != nullptr, cell ? cell : "");
    }
    return out;
}

class V2Fixture : public ::testing::TestWithParam<const char*> {
protected:
    // Each test gets its own copy of the fixture, so rolling back a journal never touches the
    // original. When the ASSERT fails, googletest skips the test body, so the tests can use
    // m_connection without checking it.
    void SetUp() override
    {
        m_document = ParseJson(ReadFile(FixturePath(std::string(GetParam()) + ".json")));
        m_path = CopyFixture(m_dir, GetParam());
        m_connection.reset(new dbConnection(m_path));
        ASSERT_TRUE(m_connection->IsOpen()) << m_connection->GetError();
    }

    sqlite3* Handle() { return dbLock(m_connection.get()).GetHandle(); }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its file. Keep m_connection declared after m_dir.
    ScratchDir m_dir;
    std::string m_path;
    JsonValue m_document;
    std::unique_ptr<dbConnection> m_connection;
};

// A file with a hot journal says that it was rolled back.
TEST_P(V2Fixture, OpensWritableWithoutWarnings)
{
    // The expected warning names the journal after the fixture, so the copy has to keep the
    // fixture's file name. A fixture without a journal must give no warning at all.
    const std::string journal = std::string(GetParam()) + ".db-journal";
    EXPECT_EQ(FileExists(FixturePath(journal)) ? "A change that a program left unfinished (its journal " + journal
                                           + " was left over) has been rolled back.\n"
                                     : std::string(),
              dbBytes(m_connection->GetWarnings()));
    EXPECT_FALSE(m_connection->IsReadOnly());
    EXPECT_FALSE(FileExists(m_path + "-journal")) << "the hot journal is rolled back and deleted";
}

// Every cell of every table shows exactly the stored text, and every column is
// described as the table's text declares it.
TEST_P(V2Fixture, TablesShowTheStoredTexts)
{
    const JsonValue& tables = m_document["tables"];
    for (const auto& table : tables.members) {
        SCOPED_TRACE("table " + table.first);
        std::vector<std::string> names;
        const dbTableInfo* info = m_connection->FindTable(table.first.c_str());
        ASSERT_NE(nullptr, info);
        const std::vector<JsonValue>& columns = table.second["columns"].items;
        // The counts must agree before the loop indexes both lists with the same c.
        ASSERT_EQ(columns.size(), info->m_columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            const dbColumnInfo& column = info->m_columns[c];
            names.push_back(columns[c]["name"].text);
            EXPECT_EQ(columns[c]["name"].text, dbBytes(column.m_name));
            // The engine reports a column without a type as numeric.
            EXPECT_EQ(columns[c]["type"].text, column.m_type.empty() ? "numeric" : dbBytes(column.m_type));
            // The document keeps the flag as text; whatever is not "0" counts as NOT NULL.
            EXPECT_EQ(columns[c]["notnull"].text != "0", column.m_notNull);
            // Checked apart from the value, because an empty default text and no default would
            // otherwise look the same.
            EXPECT_EQ(!columns[c]["dflt_value"].IsNull(), column.m_hasDefault);
            EXPECT_EQ(columns[c]["dflt_value"].text, dbBytes(column.m_defaultValue));
        }

        // The JSON's rowid is the first of these that is not a column name.
        std::string rowid = "_rowid_";
        // Column names ignore case in SQLite, hence strcasecmp. With a column named _ROWID_, the
        // name _rowid_ would read that column instead of the row's key, so the loop goes on to
        // rowid.
        for (const char* candidate : {"_rowid_", "rowid", "oid"})
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return strcasecmp(n.c_str(), candidate) == 0; })) {
                rowid = candidate;
                break;
            }
        dbResult result(m_connection.get());
        // The rowid comes first and also sets the order, which matches the layout and order of the
        // document's rows.
        ASSERT_TRUE(result.Query(dbText("SELECT " + rowid + ", * FROM " + Quote(table.first) + " ORDER BY " + rowid)))
            << dbBytes(result.GetError());
        const JsonValue& rows = table.second["rows"];
        ASSERT_EQ(int(rows.items.size()), result.GetRowCount());
        for (int r = 0; r < result.GetRowCount(); ++r)
            EXPECT_EQ(Show(JsonRow(rows.items[size_t(r)])), Show(ResultRow(result, r)));
    }
}

// Checks the file itself rather than the connection's working copy. SetUp has already opened the
// file, so a hot journal is rolled back before the bytes are read here.
TEST_P(V2Fixture, FileFieldsAreTheStoredTexts)
{
    v2::FileImage image;
    std::string error;
    const std::string bytes = ReadFile(m_path);
    ASSERT_TRUE(image.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) << error;
    v2::DatabaseReader reader(image);
    std::vector<v2::MasterRow> master;
    ASSERT_TRUE(reader.ReadMaster(master, error)) << error;

    // sqlite_master as the document lists it: by type, then name.
    std::sort(master.begin(), master.end(), [](const v2::MasterRow& a, const v2::MasterRow& b) {
        return a.type != b.type ? a.type < b.type : a.name < b.name;
    });
    const JsonValue& objects = m_document["objects"];
    ASSERT_EQ(objects.items.size(), master.size());
    for (size_t i = 0; i < master.size(); ++i) {
        const JsonValue& object = objects.items[i];
        EXPECT_EQ(object["type"].text, master[i].type);
        EXPECT_EQ(object["name"].text, master[i].name);
        EXPECT_EQ(object["tbl_name"].text, master[i].tableName);
        // An index that the engine makes by itself for a UNIQUE or PRIMARY KEY constraint has NULL
        // as its SQL, which must not be taken for an empty text.
        EXPECT_EQ(!object["sql"].IsNull(), master[i].hasSql);
        EXPECT_EQ(object["sql"].text, master[i].sql);
        EXPECT_EQ(object["rootpage"].text, std::to_string(master[i].rootPage));
    }

    for (const v2::MasterRow& row : master) {
        if (row.type != "table")
            continue;
        SCOPED_TRACE("table " + row.name);
        const JsonValue& rows = m_document["tables"][row.name]["rows"];
        // Each expected row has one cell more than this count, as its cell 0 is the rowid; field c
        // of the record therefore belongs to expected[c + 1].
        const size_t columns = m_document["tables"][row.name]["columns"].items.size();
        size_t count = 0;
        ASSERT_TRUE(reader.ReadTable(row.rootPage, "table " + row.name, columns,
                                     [&](int32_t rowid, const v2::RecordView& record, std::string&) {
            // at() throws when the file holds more rows than the document; the comparison of count
            // after the walk catches fewer.
            const TextRow expected = JsonRow(rows.items.at(count++));
            EXPECT_EQ(expected[0].second, std::to_string(rowid));
            for (size_t c = 0; c < columns; ++c) {
                // Take rowid 5 in a table with an INTEGER PRIMARY KEY: the record holds NULL there
                // and the document "5", equal to its cell 0, so the field is skipped. An ordinary
                // NULL has no such text in the document and goes on to the checks below.
                const bool isNull = record.Field(c).IsNull();
                // The rowid alias is stored as NULL; the document shows its value.
                if (isNull && expected[c + 1].second == expected[0].second)
                    continue;
                EXPECT_EQ(expected[c + 1].first, !isNull) << Show(expected);
                EXPECT_EQ(expected[c + 1].second, std::string(record.Text(c), record.TextSize(c))) << Show(expected);
            }
            return true;
        }, error)) << error;
        EXPECT_EQ(rows.items.size(), count);
    }
}

TEST_P(V2Fixture, ObjectsAndViewsAreThere)
{
    // sqlite_master shows every stored CREATE text unchanged.
    for (const JsonValue& object : m_document["objects"].items) {
        if (object["sql"].IsNull())
            continue;
        dbResult result(m_connection.get());
        ASSERT_TRUE(result.Query("SELECT sql FROM sqlite_master WHERE name = " + QuoteSqlText(dbText(object["name"].text))))
            << dbBytes(result.GetError());
        // An ASSERT, because the next line reads row 0.
        ASSERT_EQ(1, result.GetRowCount()) << object["name"].text;
        EXPECT_EQ(object["sql"].text, result.GetCell(0, 0));
    }

    for (const auto& view : m_document["views"].members) {
        SCOPED_TRACE("view " + view.first);
        dbResult result(m_connection.get());
        ASSERT_TRUE(result.Query(dbText("SELECT * FROM " + Quote(view.first)))) << dbBytes(result.GetError());
        std::vector<TextRow> rows;
        for (int r = 0; r < result.GetRowCount(); ++r)
            rows.push_back(ResultRow(result, r));
        // A view promises no row order, so both sides are compared sorted; the document has to
        // list its rows in this order. Pairs compare the bool first, so NULL comes before texts,
        // and texts compare by bytes: NULL, '10', '9'.
        std::sort(rows.begin(), rows.end());
        const JsonValue& expected = view.second["rows"];
        ASSERT_EQ(expected.items.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(Show(JsonRow(expected.items[r])), Show(rows[r]));
    }
}

INSTANTIATE_TEST_SUITE_P(All, V2Fixture, ::testing::ValuesIn(kV2Fixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Googletest allows only letters, digits and underscores in the name
                             // of a parameterized test.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
