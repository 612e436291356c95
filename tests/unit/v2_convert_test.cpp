// Convert to version 3: every fixture becomes a version-3 file that SQLite 3's own
// integrity check passes, with the same rows; by default values take SQLite 3's
// types and the report lists each text that changes, or every text stays as stored
// and the report lists the types changed for it. The source is never written.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include "db/connection.h"
#include "db/text.h"
#include "fixture_json.h"
#include "test_support.h"

namespace {

// Runs a query on a version-3 file with SQLite 3 itself: each row's values as texts, NULL as none.
std::vector<std::vector<std::pair<bool, std::string>>> Rows(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Opened read-only, so looking at a converted file cannot change it. The expectations here do
    // not stop the function: after a failed prepare the statement stays null, the loop is skipped
    // and the caller gets no rows.
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr)) << sqlite3_errmsg(db) << sql;
    std::vector<std::vector<std::pair<bool, std::string>>> rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            // The text is fetched before its byte count, because sqlite3_column_text may convert a
            // number to text and sqlite3_column_bytes then gives the length of that text. Building
            // the string from the length keeps any NUL bytes inside a value.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            rows.back().emplace_back(text != nullptr,
                                     text ? std::string(text, size_t(sqlite3_column_bytes(statement, c))) : "");
        }
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Makes an SQL identifier of any table name by doubling the quotes inside it, so a"b becomes
// "a""b".
std::string Quote(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

class V2Convert : public ::testing::TestWithParam<const char*> {};

// Both ways, for every fixture: SQLite 3's check passes and every row is there;
// kept texts are all the stored ones, and by default exactly the values the report
// counts differ from them.
TEST_P(V2Convert, EveryRowArrivesAndTheReportCountsTheChangedTexts)
{
    ScratchDir dir;
    const std::string source = CopyFixture(dir, GetParam());
    dbConnection connection(source);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    // Taken before any conversion, to be compared with the file's bytes after both.
    const std::string stored = ReadFile(source);
    const JsonValue document = ParseJson(ReadFile(FixturePath(std::string(GetParam()) + ".json")));

    // Carries the count of the first pass into the second, so the typed conversion has to run
    // before the one that keeps texts.
    size_t changedByTypes = 0;
    for (bool keepTexts : {false, true}) {
        SCOPED_TRACE(keepTexts ? "keeping texts" : "SQLite 3's types");
        const std::string out = dir.File(keepTexts ? "kept.db" : "typed.db");
        std::vector<wxString> report;
        wxString error;
        ASSERT_TRUE(connection.ConvertToVersion3(out, keepTexts, false, report, error)) << dbBytes(error);
        const std::string said = JoinedLines(report);
        // The file header's magic string is 16 bytes with a closing NUL; the first 15 are compared
        // so that the NUL stays out of it.
        EXPECT_EQ("SQLite format 3", ReadFile(out).substr(0, 15));
        EXPECT_EQ((std::vector<std::vector<std::pair<bool, std::string>>>{{{true, "ok"}}}),
                  Rows(out, "PRAGMA integrity_check"));
        EXPECT_NE(std::string::npos, said.find("SQLite 3's integrity check passes")) << said;

        size_t differing = 0;
        for (const auto& table : document["tables"].members) {
            // The rowid comes first in each row, so column 0 is compared with the fixture's first
            // cell, and a row that arrived under another rowid counts as a difference. The
            // explicit order makes the rows line up by index.
            const auto rows = Rows(out, "SELECT _rowid_, * FROM " + Quote(table.first) + " ORDER BY _rowid_");
            const std::vector<JsonValue>& expected = table.second["rows"].items;
            // Has to stop the test on a mismatch, since the loops below index the expected rows by
            // the converted file's row numbers.
            ASSERT_EQ(expected.size(), rows.size()) << table.first;
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t c = 0; c < rows[r].size(); ++c) {
                    const JsonValue& cell = expected[r].items[c];
                    EXPECT_EQ(!cell.IsNull(), rows[r][c].first) << table.first << " row " << r;
                    // A changed text is counted rather than failed here, because the typed pass
                    // may change some; whether the count is right is decided after the last table.
                    differing += rows[r][c].second != cell.text ? 1 : 0;
                }
        }
        if (keepTexts) {
            EXPECT_EQ(0u, differing);
            // Types need changing exactly when the typed pass altered some text; if it altered
            // none, the report has to say that no type changed.
            EXPECT_NE(std::string::npos, said.find(changedByTypes ? "Declared types changed" : "No declared type had to change"))
                << said;
        } else {
            changedByTypes = differing;
            // The leading line break ties the number to the start of a line, so 4 is not found
            // inside "14 values". Ending at "value" accepts both singular and plural.
            EXPECT_NE(std::string::npos, said.find(differing ? "\n" + std::to_string(differing) + " value"
                                                             : std::string("\nNo value changes its text.")))
                << said;
        }
    }
    EXPECT_EQ(stored, ReadFile(source));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, V2Convert, ::testing::ValuesIn(kV2Fixtures),
                         [](const ::testing::TestParamInfo<const char*>& info) { return TestName(info.param); });

TEST(V2ConvertReport, ListsTheChangedValuesOrTheChangedTypes)
{
    ScratchDir dir;
    dbConnection connection(CopyFixture(dir, "types"));
    std::vector<wxString> report;
    wxString error;
    ASSERT_TRUE(connection.ConvertToVersion3(dir.File("typed.db"), false, false, report, error)) << dbBytes(error);
    // The counts agree with each other: one value in column i and three in column r make the 4
    // that change.
    EXPECT_EQ("Wrote the version-3 file " + dir.File("typed.db") + ": 1 table, 0 indexes, 0 views, 0 triggers, 9 rows.\n"
              "4 values change their texts as SQLite 3 stores them under their columns' types:\n"
              "  typed.i: 1 value, e.g. '007' -> 7\n"
              "  typed.r: 3 values, e.g. '-0.0' -> 0.0, '1e-308' -> 1.0e-308, '-0' -> 0.0\n"
              "Checked: every table has its rows under the same rowids, all 81 values were compared and each is its "
              "stored text or what SQLite 3 makes of it, and SQLite 3's integrity check passes.\n",
              JoinedLines(report));
    // The stored text '007' went into an integer column, so SQLite 3 keeps the number 7 and the
    // zeros are gone.
    EXPECT_EQ("7", Rows(dir.File("typed.db"), "SELECT i FROM typed WHERE rowid = 7")[0][0].second);

    ASSERT_TRUE(connection.ConvertToVersion3(dir.File("kept.db"), true, false, report, error)) << dbBytes(error);
    EXPECT_NE(std::string::npos, JoinedLines(report).find("Declared types changed so that every value keeps its text:\n"
                                                     "  typed.i: integer -> TEXT\n  typed.r: real -> TEXT\n"))
        << JoinedLines(report);
    // The same row under a TEXT column, which keeps the zeros.
    EXPECT_EQ("007", Rows(dir.File("kept.db"), "SELECT i FROM typed WHERE rowid = 7")[0][0].second);
    const auto schema = Rows(dir.File("kept.db"), "SELECT sql FROM sqlite_master");
    // Only the type that would alter values is rewritten: varchar(20) already has text affinity in
    // SQLite 3, so it stays as declared.
    EXPECT_NE(std::string::npos, schema[0][0].second.find("  i TEXT,\n  v varchar(20),")) << schema[0][0].second;
}

// Neither the source nor its journal, nor a file already there unless replacing it
// was asked for, is written; a failed conversion leaves nothing behind.
TEST(V2ConvertReport, WritesOnlyTheNewFile)
{
    ScratchDir dir;
    const std::string source = CopyFixture(dir, "names");
    dbConnection connection(source);
    std::vector<wxString> report;
    wxString error;
    // Replacing is allowed in these calls, so the refusal comes from which file the path names and
    // not from the file being there already.
    for (const std::string& path : {source, source + "-journal"}) {
        EXPECT_FALSE(connection.ConvertToVersion3(path, false, true, report, error)) << path;
        EXPECT_EQ("the version 3 file cannot be the open database file or its journal", dbBytes(error));
    }
    EXPECT_FALSE(FileExists(source + "-journal"));
    EXPECT_EQ(ReadFile(FixturePath("names.db")), ReadFile(source));

    const std::string there = dir.File("there.db");
    WriteFile(there, "keep me");
    EXPECT_FALSE(connection.ConvertToVersion3(there, false, false, report, error));
    EXPECT_EQ(there + " already exists", dbBytes(error));
    EXPECT_EQ("keep me", ReadFile(there));
    EXPECT_TRUE(connection.ConvertToVersion3(there, false, true, report, error)) << dbBytes(error);
    EXPECT_EQ("SQLite format 3", ReadFile(there).substr(0, 15));
    // The new file has a new file's permissions.
    const mode_t mask = umask(022);
    EXPECT_TRUE(connection.ConvertToVersion3(dir.File("new.db"), false, false, report, error)) << dbBytes(error);
    // The mask belongs to the whole process, so it is put back before the assertion below, which
    // could leave the test early.
    umask(mask);
    struct stat info;
    ASSERT_EQ(0, stat(dir.File("new.db").c_str(), &info));
    // With the mask 022, a file created with the usual 0666 ends up as 0644. A temporary file's
    // private 0600 carried over to the result would fail here. The 0777 drops the file type bits
    // from st_mode.
    EXPECT_EQ(0644u, info.st_mode & 0777);

    EXPECT_FALSE(connection.ConvertToVersion3(dir.File("missing/new.db"), false, false, report, error));
    // Position 0 means the message starts with these words; what follows them is left open.
    EXPECT_EQ(0u, dbBytes(error).find("unable to make a file beside ")) << dbBytes(error);
}

} // namespace
