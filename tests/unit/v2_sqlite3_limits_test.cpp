// Tables of a 2.8 file that SQLite 3 takes only with care, or not at all: names
// starting with sqlite_, which SQLite 3 keeps for itself, are read, written, made,
// dropped, dumped and converted (under another name, said in the report); a table of
// more columns than SQLite 3 holds is named in the file's warnings, and the dump and
// the conversion, which would lack it, fail saying so.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "test_support.h"
#include "v2_test_image.h"

namespace {

// The rows of sql on a version-3 file, read by SQLite 3 itself.
std::string Version3Rows(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        char* message = nullptr;
        sqlite3_exec(db, sql.c_str(), [](void* rows, int columns, char** values, char**) {
            std::string& text = *static_cast<std::string*>(rows);
            for (int c = 0; c < columns; ++c)
                text += std::string(c ? "|" : (text.empty() ? "" : " ; ")) + (values[c] ? values[c] : "NULL");
            return 0;
        }, &out, &message);
        if (message)
            out = std::string("error: ") + message;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return out;
}

const char kTableRows[] = "SELECT rowid, a FROM sqlite_old ORDER BY rowid";

TEST(V2Sqlite3Limits, TablesNamedLikeSqlite3sOwnAreHeldAsAnyOther)
{
    ScratchDir dir;
    const std::string path = dir.File("named.db");
    WriteFile(path, MakeTestImage({{"CREATE TABLE sqlite_old(a)", "sqlite_old", {{1, {"x"}}, {2, {"y"}}}},
                                   {"CREATE TABLE fine(sqlite_old)", "fine", {{1, {"z"}}}}}));
    {
        dbConnection connection(dbText(path));
        ASSERT_TRUE(connection.IsOpen());
        EXPECT_EQ("", dbBytes(connection.GetWarnings()));
        EXPECT_FALSE(connection.IsReadOnly());
        EXPECT_EQ("1|x ; 2|y", QueryRows(connection, kTableRows));
        EXPECT_EQ("", QueryRows(connection, "UPDATE sqlite_old SET a = 'x2' WHERE rowid = 1; DELETE FROM sqlite_old "
                                            "WHERE rowid = 2; INSERT INTO sqlite_old VALUES('w');"
                                            "CREATE INDEX sqlite_i ON sqlite_old(a); CREATE VIEW v AS SELECT "
                                            "sqlite_old.a AS a, 'sqlite_old' AS b FROM sqlite_old;"
                                            "CREATE TABLE sqlite_new(b); DROP TABLE sqlite_new"));
    }
    dbConnection connection(dbText(path));
    EXPECT_EQ("", dbBytes(connection.GetWarnings()));
    EXPECT_EQ("1|x2 ; 2|w", QueryRows(connection, kTableRows));
    EXPECT_EQ("w", QueryRows(connection, "SELECT a FROM sqlite_old WHERE a = 'w'"));
    EXPECT_EQ("table|sqlite_old ; table|fine ; index|sqlite_i ; view|v",
              QueryRows(connection, "SELECT type, name FROM sqlite_master"));
    EXPECT_EQ("ok", QueryRows(connection, "PRAGMA integrity_check"));

    // The dump holds it, and takes it back in on a new file.
    std::string dump;
    wxString error;
    ASSERT_TRUE(connection.Dump(dump, error)) << error;
    EXPECT_NE(std::string::npos, dump.find("CREATE TABLE sqlite_old(a);\nCREATE INDEX sqlite_i ON sqlite_old(a);\n"
                                           "INSERT INTO \"sqlite_old\"(_rowid_,\"a\") VALUES(1,'x2');\n"))
        << dump;
    {
        dbConnection rebuilt(dbText(dir.File("rebuilt.db")));
        EXPECT_EQ("", QueryRows(rebuilt, dump));
        std::string again;
        ASSERT_TRUE(rebuilt.Dump(again, error)) << error;
        EXPECT_EQ(dump, again);
    }

    // SQLite 3 programs could not drop or change it under its name: the copy names
    // it otherwise, and says so, with what names it.
    std::vector<wxString> report;
    const std::string copy = dir.File("named-v3.db");
    ASSERT_TRUE(connection.ConvertToVersion3(dbText(copy), false, false, report, error)) << error;
    const std::string said = JoinedLines(report);
    EXPECT_NE(std::string::npos, said.find("Table sqlite_old is called sqlite2_old in the copy: SQLite 3 keeps the "
                                           "names starting with sqlite_ for itself.\n"
                                           "Index sqlite_i is called sqlite2_i in the copy"))
        << said;
    EXPECT_NE(std::string::npos, said.find("The text of view v names them by their new names.\n")) << said;
    EXPECT_EQ("table|sqlite2_old|CREATE TABLE sqlite2_old(a) ; table|fine|CREATE TABLE fine(sqlite_old) ; "
              "index|sqlite2_i|CREATE INDEX sqlite2_i ON sqlite2_old(a) ; "
              "view|v|CREATE VIEW v AS SELECT sqlite2_old.a AS a, 'sqlite_old' AS b FROM sqlite2_old",
              Version3Rows(copy, "SELECT type, name, sql FROM sqlite_master"));
    EXPECT_EQ("x2|sqlite_old ; w|sqlite_old", Version3Rows(copy, "SELECT a, b FROM v ORDER BY rowid"));
    EXPECT_EQ("z", Version3Rows(copy, "SELECT sqlite_old FROM fine"));

    // VACUUM INTO keeps every name as it is: it refuses.
    EXPECT_EQ("error: VACUUM INTO cannot copy table sqlite_old: SQLite 3 keeps the names starting with sqlite_ for "
              "itself (the conversion to version 3 renames it)",
              QueryRows(connection, "VACUUM INTO '" + dir.File("into.db") + "'"));
    EXPECT_FALSE(FileExists(dir.File("into.db")));
    {
        // A file read for rescue is converted as it was read: neither.
        dbConnection rescued(dbText(path));
        ASSERT_TRUE(rescued.Open(dbText(path), true, true));
        EXPECT_FALSE(rescued.ConvertToVersion3(dbText(dir.File("rescued-v3.db")), false, false, report, error));
        EXPECT_EQ("the conversion of a file read for rescue cannot copy table sqlite_old: SQLite 3 keeps the names "
                  "starting with sqlite_ for itself (the conversion of the file opened as usual renames it)",
                  dbBytes(error));
    }

    // Its index goes with it; the view stays, as the engine keeps it.
    EXPECT_EQ("", QueryRows(connection, "DROP TABLE sqlite_old"));
    EXPECT_EQ("table|fine ; view|v", QueryRows(connection, "SELECT type, name FROM sqlite_master"));
    EXPECT_EQ("ok", QueryRows(connection, "PRAGMA integrity_check"));
}

// In a transaction, a drop of such a table is undone with the rest.
TEST(V2Sqlite3Limits, ADroppedTableOfSuchANameComesBackWithARollback)
{
    ScratchDir dir;
    dbConnection connection(dbText(dir.File("rollback.db")));
    EXPECT_EQ("", QueryRows(connection, "CREATE TABLE sqlite_old(a); INSERT INTO sqlite_old VALUES(1)"));
    EXPECT_EQ("", QueryRows(connection, "BEGIN; DROP TABLE sqlite_old; SELECT name FROM sqlite_master"));
    EXPECT_EQ("error: no such table: sqlite_old", QueryRows(connection, "SELECT a FROM sqlite_old"));
    EXPECT_EQ("1", QueryRows(connection, "ROLLBACK; SELECT a FROM sqlite_old"));
    // A temporary one, held by SQLite 3 itself, the same.
    EXPECT_EQ("3", QueryRows(connection, "CREATE TEMP TABLE sqlite_tt(x); INSERT INTO sqlite_tt VALUES(3);"
                                         "SELECT x FROM sqlite_tt"));
    EXPECT_EQ("0", QueryRows(connection, "DROP TABLE sqlite_tt; SELECT count(*) FROM sqlite_temp_master"));
}

TEST(V2Sqlite3Limits, ATableOfMoreColumnsThanSqlite3HoldsIsNamedAndNothingLacksItSilently)
{
    ScratchDir dir;
    const std::string path = dir.File("wide.db");
    WriteFile(path, MakeTestImage({WideTestTable(), {"CREATE TABLE fine(a)", "fine", {{1, {"y"}}}}}));
    const std::string why = "table wide: it has 2001 columns, and SQLite 3 holds at most 2000 in a table";
    dbConnection connection(dbText(path));
    ASSERT_TRUE(connection.IsOpen());
    EXPECT_TRUE(connection.IsReadOnly());
    EXPECT_EQ(why + "\nthe file is open read-only, so that nothing stored in it is lost\n",
              dbBytes(connection.GetWarnings()));
    EXPECT_EQ("y", QueryRows(connection, "SELECT a FROM fine"));

    std::string dump;
    wxString error;
    EXPECT_FALSE(connection.Dump(dump, error));
    EXPECT_EQ("the dump would lack what SQLite 3 cannot hold: " + why, dbBytes(error));
    std::vector<wxString> report;
    const std::string copy = dir.File("wide-v3.db");
    EXPECT_FALSE(connection.ConvertToVersion3(dbText(copy), false, false, report, error));
    EXPECT_EQ("the copy would lack what SQLite 3 cannot hold: " + why, dbBytes(error));
    EXPECT_FALSE(FileExists(copy));
    EXPECT_EQ("error: the copy would lack what SQLite 3 cannot hold: " + why,
              QueryRows(connection, "VACUUM INTO '" + copy + "'"));
    EXPECT_FALSE(FileExists(copy));
}

} // namespace
