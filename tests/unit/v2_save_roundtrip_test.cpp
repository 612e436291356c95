// Saving every fixture the genuine 2.8 engine made: what is unchanged comes back byte
// for byte (index keys included), and changes to rows and objects read back as made.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "db/connection.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"
#include "test_support.h"
#include "v2_save_check.h"

namespace {

using v2test::Cell;

std::string Name(const std::string& name)
{
    return dbBytes(QuoteSqlName(dbText(name)));
}

// Runs the statements as Execute does: each on its own, the file written once at the end.
std::string RunBatch(dbConnection& connection, const std::vector<std::string>& statements)
{
    std::string errors;
    connection.BeginBatch();
    for (const std::string& sql : statements) {
        dbResult result(&connection);
        if (!result.Query(dbText(sql)))
            errors += sql + ": " + dbBytes(result.GetError()) + "\n";
    }
    wxString error;
    if (!connection.EndBatch(error))
        errors += "saving: " + dbBytes(error) + "\n";
    return errors;
}

class V2SaveFixture : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        m_document = ParseJson(ReadFile(FixturePath(std::string(GetParam()) + ".json")));
        m_path = m_dir.File(std::string(GetParam()) + ".db");
        WriteFile(m_path, ReadFile(FixturePath(std::string(GetParam()) + ".db")));
        if (FileExists(FixturePath(std::string(GetParam()) + ".db-journal")))
            WriteFile(m_path + "-journal", ReadFile(FixturePath(std::string(GetParam()) + ".db-journal")));
        m_connection.reset(new dbConnection(m_path));
        ASSERT_TRUE(m_connection->IsOpen()) << dbBytes(m_connection->GetError());
        // Opening rolled any hot journal back: this is the content as the engine left it.
        std::string ignored;
        m_original = v2test::ReadStoredFile(m_path, ignored, false);
    }

    v2test::StoredFile Saved()
    {
        // Pages a save leaves alone keep the bytes the engine left in their unused space.
        std::string problems;
        v2test::StoredFile saved = v2test::ReadStoredFile(m_path, problems, false);
        EXPECT_EQ("", problems);
        EXPECT_FALSE(FileExists(m_path + "-journal"));
        dbConnection again(m_path);
        EXPECT_TRUE(again.IsOpen());
        EXPECT_EQ("", dbBytes(again.GetWarnings()));
        return saved;
    }

    ScratchDir m_dir;
    std::string m_path;
    JsonValue m_document;
    std::unique_ptr<dbConnection> m_connection;
    v2test::StoredFile m_original;
};

void ExpectSameStoredBytes(const v2test::StoredFile& original, const v2test::StoredFile& saved)
{
    ASSERT_EQ(original.tables.size(), saved.tables.size());
    for (const auto& table : original.tables) {
        const std::vector<v2test::StoredRow>& rows = saved.tables.at(table.first);
        ASSERT_EQ(table.second.size(), rows.size()) << table.first;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(table.second[r].rowid, rows[r].rowid);
            EXPECT_EQ(table.second[r].raw, rows[r].raw) << table.first << " row " << rows[r].rowid;
        }
    }
    // The engine's own index keys, rebuilt exactly.
    EXPECT_EQ(original.indexKeys, saved.indexKeys);
}

// A text that changes nothing in the end leaves every byte of the file; VACUUM then
// rewrites every tree, renumbers the roots and leaves no free page.
TEST_P(V2SaveFixture, UnchangedContentComesBackByteForByte)
{
    const std::string before = ReadFile(m_path);
    ASSERT_EQ("", RunBatch(*m_connection, {"BEGIN", "CREATE TABLE scratch(x)", "INSERT INTO scratch VALUES(1)",
                                           "ROLLBACK"}));
    EXPECT_TRUE(before == ReadFile(m_path)) << "the file was written";

    ASSERT_EQ("", RunBatch(*m_connection, {"VACUUM"}));
    const v2test::StoredFile vacuumed = Saved();
    EXPECT_EQ(uint32_t(m_original.cookie) + 1, uint32_t(vacuumed.cookie));
    EXPECT_EQ(0u, vacuumed.freePages);
    ExpectSameStoredBytes(m_original, vacuumed);
    EXPECT_EQ("", v2test::Differences(v2test::ExpectedFromJson(m_document), v2test::ContentOf(vacuumed)));
}

// The rowid alias of a table as the 2.8 engine reads its text; -1 when none.
int AliasColumn(const v2test::ExpectedFile& expected, const std::string& table)
{
    for (const v2test::ExpectedObject& object : expected.objects) {
        v2::TableDef definition;
        std::string error;
        if (object.type == "table" && object.name == table && v2::ParseTableDef(*object.sql, definition, error))
            return definition.integerPrimaryKey;
    }
    return -1;
}

bool HasTrigger(const v2test::ExpectedFile& expected, const std::string& table)
{
    return std::any_of(expected.objects.begin(), expected.objects.end(), [&](const v2test::ExpectedObject& o) {
        return o.type == "trigger" && v2::SameName(o.tableName, table);
    });
}

// Changes rows of one table, drops an object of each kind the file has, adds a table
// with an automatic and a declared index, a view and a trigger; all of it in one run.
// The file read back holds exactly that, and every row and cell left alone keeps its
// stored bytes. A second change then saves against the file just written.
TEST_P(V2SaveFixture, ChangedRowsAndObjectsReadBackAsMade)
{
    v2test::ExpectedFile expected = v2test::ExpectedFromJson(m_document);
    std::vector<std::string> script;

    // The first table of at least two rows without triggers (they would write rows of their own).
    std::string changed;
    for (const auto& table : expected.tables)
        if (changed.empty() && table.second.size() >= 2 && !HasTrigger(expected, table.first))
            changed = table.first;
    std::vector<std::string> columns;
    for (const JsonValue& column : m_document["tables"][changed]["columns"].items)
        columns.push_back(column["name"].text);
    std::string rowidName = "_rowid_";
    for (const char* candidate : {"_rowid_", "rowid", "oid"})
        if (std::none_of(columns.begin(), columns.end(), [&](const std::string& c) { return v2::SameName(c, candidate); })) {
            rowidName = candidate;
            break;
        }
    int32_t updatedRowid = 0;
    size_t updatedColumn = 0;
    if (!changed.empty()) {
        std::vector<std::vector<Cell>>& rows = expected.tables[changed];
        const int alias = AliasColumn(expected, changed);
        updatedColumn = alias == 0 ? 1 : 0;
        updatedRowid = std::stoi(*rows.front()[0]);
        const std::string removed = *rows.back()[0];
        const int32_t added = std::stoi(removed) + 1;
        script.push_back("UPDATE " + Name(changed) + " SET " + Name(columns[updatedColumn]) + " = 'changed' WHERE "
                         + rowidName + " = " + std::to_string(updatedRowid));
        script.push_back("DELETE FROM " + Name(changed) + " WHERE " + rowidName + " = " + removed);
        rows.front()[1 + updatedColumn] = std::string("changed");
        rows.pop_back();
        std::string names = rowidName, values = std::to_string(added);
        std::vector<Cell> row = {std::to_string(added)};
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string value = int(c) == alias ? std::to_string(added) : "new " + std::to_string(c);
            names += ", " + Name(columns[c]);
            values += ", '" + value + "'";
            row.push_back(value);
        }
        script.push_back("INSERT INTO " + Name(changed) + "(" + names + ") VALUES(" + values + ")");
        rows.push_back(row);
    }

    // One object of each kind goes: the last table other than the changed one (with
    // its indexes and triggers), then a declared index, a view and a trigger of what is left.
    auto drop = [&](const std::string& type, const std::string& name) {
        script.push_back("DROP " + type + " " + Name(name));
        expected.objects.erase(std::remove_if(expected.objects.begin(), expected.objects.end(),
                                              [&](const v2test::ExpectedObject& o) {
            // A table or view takes its indexes and triggers with it.
            return o.name == name || ((type == "TABLE" || type == "VIEW") && (o.type == "index" || o.type == "trigger")
                                      && v2::SameName(o.tableName, name));
        }), expected.objects.end());
        if (type == "TABLE")
            expected.tables.erase(name);
    };
    for (auto table = expected.tables.rbegin(); table != expected.tables.rend(); ++table)
        if (table->first != changed && !HasTrigger(expected, table->first)) {
            drop("TABLE", table->first);
            break;
        }
    for (const char* kind : {"index", "view", "trigger"})
        for (const v2test::ExpectedObject& object : expected.objects)
            if (object.type == kind && object.sql) {
                std::string type = kind;
                std::transform(type.begin(), type.end(), type.begin(), ::toupper);
                drop(type, object.name);
                break;
            }

    const char* const added[] = {
        "CREATE TABLE added(k integer primary key, v text UNIQUE, w)",
        "CREATE INDEX added_w ON added(w)",
        "CREATE VIEW added_view AS SELECT v FROM added",
        "CREATE TRIGGER added_trigger AFTER DELETE ON added BEGIN SELECT 1; END",
    };
    script.insert(script.end(), std::begin(added), std::end(added));
    script.push_back("INSERT INTO added VALUES(1, 'one', 007)");
    script.push_back("INSERT INTO added(v, w) VALUES('two', 1.50)");
    expected.objects.push_back({"table", "added", "added", std::string(added[0])});
    expected.objects.push_back({"index", "(added autoindex 1)", "added", Cell()});
    expected.objects.push_back({"index", "added_w", "added", std::string(added[1])});
    expected.objects.push_back({"view", "added_view", "added_view", std::string(added[2])});
    expected.objects.push_back({"trigger", "added_trigger", "added", std::string(added[3])});
    // Numbers are stored as they were written, as the 2.8 engine stores them.
    expected.tables["added"] = {{std::string("1"), std::string("1"), std::string("one"), std::string("007")},
                                {std::string("2"), std::string("2"), std::string("two"), std::string("1.50")}};
    std::sort(expected.objects.begin(), expected.objects.end(), [](const v2test::ExpectedObject& a,
                                                                   const v2test::ExpectedObject& b) {
        return a.type != b.type ? a.type < b.type : a.name < b.name;
    });

    ASSERT_EQ("", RunBatch(*m_connection, script));
    const v2test::StoredFile saved = Saved();
    EXPECT_EQ("", v2test::Differences(expected, v2test::ContentOf(saved)));
    EXPECT_NE(m_original.cookie, saved.cookie);

    // Everything left alone keeps its stored bytes: whole rows, and the other cells of the changed row.
    for (const auto& table : saved.tables) {
        const auto original = m_original.tables.find(table.first);
        if (original == m_original.tables.end())
            continue;
        std::map<int32_t, const v2test::StoredRow*> before;
        for (const v2test::StoredRow& row : original->second)
            before[row.rowid] = &row;
        for (const v2test::StoredRow& row : table.second) {
            const auto old = before.find(row.rowid);
            if (old == before.end())
                continue;
            for (size_t c = 0; c < row.raw.size(); ++c) {
                if (!(table.first == changed && row.rowid == updatedRowid && c == updatedColumn)) {
                    EXPECT_EQ(old->second->raw[c], row.raw[c]) << table.first << " row " << row.rowid << " column " << c;
                }
            }
        }
    }

    ASSERT_EQ("", RunBatch(*m_connection, {"UPDATE added SET v = 'again' WHERE k = 2"}));
    EXPECT_EQ(Cell("again"), Saved().tables.at("added")[1].values[1]);
}

INSTANTIATE_TEST_SUITE_P(All, V2SaveFixture, ::testing::ValuesIn(kV2Fixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
