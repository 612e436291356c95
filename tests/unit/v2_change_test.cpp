// What the store knows about changes: a file that another program changed is read
// again before the next statement, and a row too large refuses only its statement.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <cstring>
#include <set>
#include <sys/time.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/store/store.h"
#include "test_support.h"
#include "v2_test_image.h"

namespace {

std::string Image(const std::string& name)
{
    return MakeTestImage({{"CREATE TABLE t(name text)", "t", {{1, {name}}}}});
}

std::string OnlyName(dbConnection& connection)
{
    dbResult result(&connection);
    if (!result.Query("SELECT name FROM t") || result.GetRowCount() != 1)
        return "error: " + dbBytes(result.GetError());
    return result.GetCell(0, 0);
}

TEST(V2Change, FileChangedBehindTheProgramIsReadAgain)
{
    ScratchDir dir;
    const std::string path = dir.File("shared.db");
    WriteFile(path, Image("first"));
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    EXPECT_EQ("first", OnlyName(connection));

    RewriteBehindTheProgram(path, Image("second"));
    EXPECT_EQ("second", OnlyName(connection));
}

// Reads the table through the store, as a window showing it would.
void Query(v2::Store& store)
{
    std::string error;
    sqlite3_stmt* statement = nullptr;
    store.BeginText("SELECT name FROM t");
    ASSERT_TRUE(store.NextStatement(&statement, error)) << error;
    ASSERT_NE(nullptr, statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    store.Finish(statement);
    // The end of a text, which lets go of the file.
    ASSERT_TRUE(store.Save(error)) << error;
}

TEST(V2Change, TouchedFileIsNotLoadedAgain)
{
    ScratchDir dir;
    const std::string path = dir.File("touched.db");
    WriteFile(path, Image("same"));
    v2::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(path, error)) << error;
    Query(store);
    const unsigned generation = store.Generation();
    RewriteBehindTheProgram(path, Image("same"));
    Query(store);
    EXPECT_EQ(generation, store.Generation());
    RewriteBehindTheProgram(path, Image("other"));
    Query(store);
    EXPECT_EQ(generation + 1, store.Generation());
}

// A row the format cannot hold refuses only its own statement, as the 2.8 engine
// refuses it; what ran before it, and what runs after, is written.
TEST(V2Change, ARowTooLargeRefusesOnlyItsStatement)
{
    ScratchDir dir;
    const std::string path = dir.File("types.db");
    WriteFile(path, ReadFile(FixturePath("types.db")));
    {
        dbConnection connection(path);
        ASSERT_TRUE(connection.IsOpen());
        dbResult result(&connection);
        // More than a row of a version-2 file can hold.
        EXPECT_FALSE(result.Query(dbText("DELETE FROM typed; INSERT INTO typed(v) VALUES('keep me'); "
                                         "INSERT INTO typed(v) VALUES('" + std::string(1048577, 'x') + "')")));
        EXPECT_EQ("too much data for one table row", dbBytes(result.GetError()));
        ASSERT_TRUE(result.Query("INSERT INTO typed(v) VALUES('and me')")) << dbBytes(result.GetError());
    }
    dbConnection reopened(path);
    dbResult result(&reopened);
    ASSERT_TRUE(result.Query("SELECT v FROM typed ORDER BY rowid"));
    ASSERT_EQ(2, result.GetRowCount());
    EXPECT_STREQ("keep me", result.GetCell(0, 0));
    EXPECT_STREQ("and me", result.GetCell(1, 0));
}

} // namespace
