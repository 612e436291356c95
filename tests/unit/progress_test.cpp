// What long work tells its report, and what a false answer stops: the load of a
// version-2 file, a long statement on either kind of file, never a write-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "bench/v2_big_file.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/store/store.h"
#include "test_support.h"

namespace {

// The SQL below repeats this number as its own limit, so change both together to keep the two
// kinds of file equally large.
constexpr int kRows = 20000;

// The recursive query counts from 1 to 20000 and derives each column from the counter: row 251
// gets "City 1" (251 % 250) and age 57 (251 % 97).
const char kPeopleVersion3[] =
    "CREATE TABLE people(id integer primary key, name text, city text, age integer, note);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
    "  INSERT INTO people SELECT i, 'person ' || i, 'City ' || (i % 250), i % 97, 'n' || i FROM n;";

// Reads a single value. An empty string comes back for a failed query, for any row count but one
// and for NULL alike; only the failed query also fails the test. The text is copied into the
// string before the result goes away.
std::string Cell(dbConnection& connection, const char* sql)
{
    dbResult result(&connection);
    EXPECT_TRUE(result.Query(sql)) << result.GetError();
    return result.GetRowCount() == 1 && result.GetCell(0, 0) ? result.GetCell(0, 0) : "";
}

// Looks for one exact text; neither its place nor the number of times it was told matters.
bool Heard(const std::vector<std::string>& heard, const std::string& what)
{
    return std::find(heard.begin(), heard.end(), what) != heard.end();
}

} // namespace

// A file read for rescue is read whole at its open: the only open that reads every row.
TEST(Progress, AVersion2RescueReadTellsEachObjectAndTheRowsAsTheyAreRead)
{
    ScratchDir dir;
    const std::string path = dir.File("people.db");
    bigfile::MakeFile(path, kRows);
    std::vector<std::string> objects;
    std::vector<uint64_t> rowsTold;
    v2::Store store;
    store.SetProgress([&](const std::string& what, uint64_t done, uint64_t total) {
        if (objects.empty() || objects.back() != what)
            objects.push_back(what);
        if (what == "Reading table people")
            rowsTold.push_back(done);
        EXPECT_EQ(0u, total);
        return true;
    });
    std::string error;
    ASSERT_TRUE(store.Open(path, error, true, true)) << error;
    const std::vector<std::string> expected = {
        "Reading table people",       "Reading table small0",       "Reading table small1", "Reading table small2",
        "Reading table small3",       "Building index people_city", "Building index people_age",
    };
    EXPECT_EQ(expected, objects);
    // The rows read so far, from none to nearly all.
    ASSERT_FALSE(rowsTold.empty());
    EXPECT_TRUE(std::is_sorted(rowsTold.begin(), rowsTold.end()));
    EXPECT_EQ(0u, rowsTold.front());
    EXPECT_GT(rowsTold.back(), uint64_t(kRows) - 4096);
    EXPECT_LE(rowsTold.back(), uint64_t(kRows));
}

TEST(Progress, AStoppedVersion2RescueReadFailsAndLeavesTheFileAsItWas)
{
    ScratchDir dir;
    const std::string path = dir.File("people.db");
    bigfile::MakeFile(path, kRows);
    const std::string bytes = ReadFile(path);
    // The answer is false from the nth report about what on: as a table begins, among
    // its rows, and while an index is built from them.
    struct Stop {
        const char* what;
        int nth;
    };
    for (const Stop& stop : {Stop{"Reading table people", 1}, Stop{"Reading table people", 4},
                             Stop{"Building index people_age", 3}}) {
        SCOPED_TRACE(std::string(stop.what) + " #" + std::to_string(stop.nth));
        int seen = 0;
        int refused = 0;
        v2::Store store;
        store.SetProgress([&](const std::string& what, uint64_t, uint64_t) {
            if (what == stop.what)
                ++seen;
            refused += seen >= stop.nth;
            return seen < stop.nth;
        });
        std::string error;
        EXPECT_FALSE(store.Open(path, error, true, true));
        EXPECT_EQ("interrupted", error);
        EXPECT_EQ(1, refused);  // the load asks nothing more once told to stop
        EXPECT_EQ(nullptr, store.Handle());
        EXPECT_EQ(bytes, ReadFile(path));
        EXPECT_FALSE(FileExists(path + "-journal"));
    }
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << connection.GetError();
    EXPECT_EQ(std::to_string(kRows), Cell(connection, "SELECT count(*) FROM people"));
}

TEST(Progress, ALongStatementIsInterruptedAndRolledBackOnEitherKindOfFile)
{
    for (const bool version2 : {true, false}) {
        SCOPED_TRACE(version2 ? "version 2" : "version 3");
        ScratchDir dir;
        const std::string path = dir.File("people.db");
        if (version2)
            bigfile::MakeFile(path, kRows);
        else
            MakeVersion3Database(path, kPeopleVersion3);
        const std::string bytes = ReadFile(path);
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen()) << connection.GetError();
        int asked = 0;
        connection.SetProgress([&](const std::string& what, uint64_t, uint64_t) {
            EXPECT_EQ("", what);  // the engine's steps: the same work goes on
            ++asked;
            return false;
        });
        dbResult result(&connection);
        EXPECT_FALSE(result.Query("UPDATE people SET note = 'changed'"));
        EXPECT_EQ("interrupted", result.GetError());
        EXPECT_EQ(1, asked);
        connection.SetProgress(nullptr);
        EXPECT_EQ("0", Cell(connection, "SELECT count(*) FROM people WHERE note = 'changed'"));
        EXPECT_EQ(bytes, ReadFile(path));
    }
}

TEST(Progress, AVersion2WriteBackGoesOnWhateverTheAnswer)
{
    {
        ScratchDir dir;
        const std::string path = dir.File("people.db");
        bigfile::MakeFile(path, kRows);
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen()) << connection.GetError();
        std::vector<std::string> heard;
        // Writing the file is reported as work that cannot stop.
        connection.SetProgress([&](const std::string& what, uint64_t, uint64_t total) {
            if (!what.empty())
                heard.push_back(what + (total == v2::kCannotStop ? " (cannot stop)" : ""));
            return false;
        });
        dbResult result(&connection);
        EXPECT_TRUE(result.Query("UPDATE people SET note = 'changed' WHERE id = 7")) << result.GetError();
        EXPECT_TRUE(Heard(heard, "Saving people.db (cannot stop)"));
        // A VACUUM rewrites the file.
        heard.clear();
        EXPECT_TRUE(result.Query("VACUUM")) << result.GetError();
        EXPECT_TRUE(Heard(heard, "Compacting people.db (cannot stop)"));
        connection.SetProgress(nullptr);

        dbConnection again(path);
        ASSERT_TRUE(again.IsOpen()) << again.GetError();
        EXPECT_EQ("changed", Cell(again, "SELECT note FROM people WHERE id = 7"));
        EXPECT_EQ(std::to_string(kRows), Cell(again, "SELECT count(*) FROM people"));
    }
}
