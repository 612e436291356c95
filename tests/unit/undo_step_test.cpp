// Undo of a grid change takes back only what the file still holds as the change left
// it, and all of the change or nothing.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "grid/undo_history.h"
#include "test_support.h"

TEST(UndoStep, TakesBackOnlyRowsStillAsTheStepLeftThem)
{
    ScratchDir dir;
    for (const bool version2 : {true, false}) {
        SCOPED_TRACE(version2 ? "version 2" : "version 3");
        const std::string path = dir.File(version2 ? "two.db" : "three.db");
        const std::string create = "CREATE TABLE t(a text);";
        if (!version2)
            MakeVersion3Database(path, create);
        dbConnection connection(path);
        ASSERT_EQ(version2, connection.IsVersion2());
        ASSERT_EQ("", QueryRows(connection, (version2 ? create : std::string()) + "INSERT INTO t VALUES('new')"));
        // An edit that made 'old' into 'new', and a row deleted at rowid 5.
        const dbUndoStep edit{"t", "cell edit", "rowid", {"UPDATE t SET a='old' WHERE rowid=1"}, {{"1", {"a"}, {{"'new'"}}}}};
        const dbUndoStep deleted{"t", "deleted row", "rowid", {"INSERT INTO t(rowid, a) VALUES(5, 'gone')"},
                                 {{"5", {}, std::nullopt}}};
        wxString message;

        ASSERT_EQ("", QueryRows(connection, "UPDATE t SET a = 'theirs'; INSERT INTO t(rowid, a) VALUES(5, 'taken')"));
        EXPECT_EQ(dbUndoOutcome::Changed, UndoStep(&connection, edit, message));
        EXPECT_EQ("Not undone: row 1 of 't' has changed since the cell edit (another program or a statement changed "
                  "it), and stays as it is.",
                  message);
        EXPECT_EQ(dbUndoOutcome::Changed, UndoStep(&connection, deleted, message));
        EXPECT_EQ("theirs ; taken", QueryRows(connection, "SELECT a FROM t ORDER BY rowid"));
        EXPECT_FALSE(connection.InTransaction());

        ASSERT_EQ("", QueryRows(connection, "UPDATE t SET a = 'new' WHERE rowid = 1; DELETE FROM t WHERE rowid = 5"));
        EXPECT_EQ(dbUndoOutcome::Undone, UndoStep(&connection, edit, message));
        EXPECT_EQ("Undone: cell edit.", message);
        EXPECT_EQ(dbUndoOutcome::Undone, UndoStep(&connection, deleted, message));
        EXPECT_EQ("old ; gone", QueryRows(connection, "SELECT a FROM t ORDER BY rowid"));

        // A statement that fails takes the others of its step back with it.
        const dbUndoStep broken{"t", "deleted rows", "rowid", {"INSERT INTO t(rowid, a) VALUES(7, 'x')", "INSERT INTO nope VALUES(1)"}, {}};
        EXPECT_EQ(dbUndoOutcome::Failed, UndoStep(&connection, broken, message));
        EXPECT_EQ("0", QueryRows(connection, "SELECT count(*) FROM t WHERE rowid = 7"));
        EXPECT_FALSE(connection.InTransaction());
    }
}
