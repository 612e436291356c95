// What the working copy knows about changes: a file that another program changed is
// read again before the next statement, and the rows and cells statements changed
// are told apart from those still holding what the file stored.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <cstring>
#include <set>
#include <sys/time.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/store/change_log.h"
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

    // Inside a transaction the working copy stays as it is until the end.
    dbResult begin(&connection);
    ASSERT_TRUE(begin.Query("BEGIN"));
    RewriteBehindTheProgram(path, Image("third"));
    EXPECT_EQ("second", OnlyName(connection));
    ASSERT_TRUE(begin.Query("COMMIT"));
    EXPECT_EQ("third", OnlyName(connection));
}

// Runs a query on the store's working copy.
void Query(v2::Store& store)
{
    std::string error;
    sqlite3_stmt* statement = nullptr;
    store.BeginText("SELECT 1");
    ASSERT_TRUE(store.NextStatement(&statement, error)) << error;
    ASSERT_NE(nullptr, statement);
    sqlite3_finalize(statement);
}

TEST(V2Change, TouchedFileIsNotLoadedAgain)
{
    ScratchDir dir;
    const std::string path = dir.File("touched.db");
    WriteFile(path, Image("same"));
    v2::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(path, error)) << error;
    const unsigned generation = store.Generation();
    RewriteBehindTheProgram(path, Image("same"));
    Query(store);
    EXPECT_EQ(generation, store.Generation());
    RewriteBehindTheProgram(path, Image("other"));
    Query(store);
    EXPECT_EQ(generation + 1, store.Generation());
}

// The rows statements inserted or updated are noted; the others are written back
// with their stored bytes.
TEST(V2Change, ChangedRowsAreKnown)
{
    ScratchDir dir;
    const std::string path = dir.File("types.db");
    WriteFile(path, ReadFile(FixturePath("types.db")));
    v2::Store store;
    std::string error;
    ASSERT_TRUE(store.Open(path, error)) << error;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store.Handle(),
                                      "UPDATE typed SET i = '8' WHERE rowid = 7;"
                                      "UPDATE typed SET r = '1.5' WHERE rowid = 1;"  // the text it holds
                                      "INSERT INTO typed(rowid, i) VALUES(20, '1')",
                                      nullptr, nullptr, nullptr));
    EXPECT_EQ((std::set<int64_t>{1, 7, 20}), store.Changes().Rows("main").at("typed"));
}

TEST(V2Change, AFailedSaveShowsTheFileAsItIs)
{
    ScratchDir dir;
    const std::string path = dir.File("types.db");
    const std::string bytes = ReadFile(FixturePath("types.db"));
    WriteFile(path, bytes);
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen());
    dbResult result(&connection);
    // More than a row of a version-2 file can hold.
    EXPECT_FALSE(result.Query(dbText("DELETE FROM typed; INSERT INTO typed(v) VALUES('" + std::string(1048577, 'x') + "')")));
    EXPECT_EQ("too much data for one table row",
              dbBytes(result.GetError()));
    ASSERT_TRUE(result.Query("SELECT count(*) FROM typed"));
    EXPECT_STREQ("9", result.GetCell(0, 0));
    EXPECT_EQ(bytes, ReadFile(path));
}

} // namespace
