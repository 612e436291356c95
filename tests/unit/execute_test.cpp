/*
 * Runs texts of several SQL statements through RunStatements and checks both the dbRunReport it
 * returns and what the database holds afterwards. The report carries one message text for the run,
 * flags for the kinds of change, and the rows of the last statement if that was a query. Tests on
 * the fixture start from a version-3 table of five rows; the cancel and version-2 tests build
 * their own files. A cancel comes from a progress callback that answers false, and its effect is
 * read back through a second connection.
 */
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "sql/execute.h"
#include "test_support.h"

namespace {

// Each test gets a new fixture object and so a new database, but the calls of RunStatements within
// one test share the connection and see each other's changes.
class RunStatementsTest : public ::testing::Test {
protected:
    // The file is made before the connection opens it: a missing file would become a version-2
    // database, and these tests would run on the other engine.
    void SetUp() override
    {
        MakeVersion3Database(m_dir.File("w.db"),
                             "CREATE TABLE t(id integer, name text);"
                             "INSERT INTO t VALUES(1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e');");
        m_connection.reset(new dbConnection(m_dir.File("w.db")));
        ASSERT_TRUE(m_connection->IsOpen());
    }

    // Gives the first cell of the query's result, or an empty text if it has no rows, so an empty
    // answer does not tell the two apart. A failed query is recorded as a test failure and the
    // test goes on.
    wxString Cell(const wxString& sql)
    {
        dbResult result(m_connection.get());
        EXPECT_TRUE(result.Query(sql)) << result.GetError();
        return result.GetRowCount() > 0 ? result.GetCell(0, 0) : "";
    }

    // Declared before the connection and so destroyed after it: the database is closed before its
    // directory object goes.
    ScratchDir m_dir;
    std::unique_ptr<dbConnection> m_connection;
};

} // namespace

TEST_F(RunStatementsTest, AFailureIsReportedAndTheOtherStatementsStillRun)
{
    // The update matches ids 1 to 3, hence "3 rows"; the delete of id 5 leaves four of the five
    // rows. m_failed speaks for the whole run, although the last statement succeeded.
    const dbRunReport report = RunStatements(m_connection.get(),
                                             "update t set name = 'x' where id < 4;\n"
                                             "delete from nope;\n"
                                             "delete from t where id = 5;",
                                             100);
    EXPECT_TRUE(report.m_failed);
    EXPECT_EQ("3 rows effected.\nError: no such table: nope\n1 rows effected.", report.m_messages);
    EXPECT_EQ("3", Cell("select count(*) from t where name = 'x'"));
    EXPECT_EQ("4", Cell("select count(*) from t"));
    EXPECT_TRUE(report.m_recognised);
    EXPECT_FALSE(report.m_clearsTable);
    EXPECT_FALSE(report.m_lastIsQuery);
}

TEST_F(RunStatementsTest, OnlyTheLastQueryKeepsItsRowsUpToTheLimit)
{
    // With a limit of 2 on five rows, two are kept and HasMoreRows tells of the rest. The 'y' in
    // the first row shows that the update ran before the last query, and m_lastStatement comes
    // without its outer blanks and semicolon.
    const dbRunReport report = RunStatements(m_connection.get(),
                                             "select * from t; update t set name = 'y' where id = 1;"
                                             "  select id, name from t order by id;  ",
                                             2);
    EXPECT_FALSE(report.m_failed);
    EXPECT_EQ("1 rows effected.", report.m_messages);  // queries report nothing
    EXPECT_TRUE(report.m_lastIsQuery);
    EXPECT_TRUE(report.m_clearsTable);
    EXPECT_EQ("select id, name from t order by id", report.m_lastStatement);
    ASSERT_TRUE(report.m_lastRows);
    EXPECT_EQ(2, report.m_lastRows->GetRowCount());
    EXPECT_TRUE(report.m_lastRows->HasMoreRows());
    EXPECT_STREQ("y", report.m_lastRows->GetCell(0, 1));

    // An earlier query's rows are not kept when the last statement is something else.
    const dbRunReport notLast = RunStatements(m_connection.get(), "select * from t; delete from t where 0", 2);
    EXPECT_FALSE(notLast.m_lastIsQuery);
    EXPECT_FALSE(notLast.m_lastRows);
}

// Both inserts contain the word select, the first one only inside a literal, and that makes them
// count as queries. The first brings the table from 5 rows to 6, the second copies all 6 to give
// 12; applying the last one twice would give 24.
TEST_F(RunStatementsTest, ALastStatementThatContainsSelectIsAppliedOnce)
{
    const dbRunReport report = RunStatements(
        m_connection.get(), "insert into t values(6, 'select me'); insert into t select id + 10, name from t", 100);
    EXPECT_FALSE(report.m_failed) << report.m_messages;
    EXPECT_EQ("", report.m_messages);  // both count as queries
    EXPECT_TRUE(report.m_lastIsQuery);
    EXPECT_EQ("12", Cell("select count(*) from t"));
}

TEST_F(RunStatementsTest, EmptyStatementsAndSchemaChanges)
{
    // An empty piece or one of only a comment is no statement and reports nothing.
    const dbRunReport report = RunStatements(m_connection.get(), "create table u(a);; -- drop table t;\ndrop table u;", 100);
    EXPECT_FALSE(report.m_failed) << report.m_messages;
    EXPECT_EQ("Table 'u' created.\nTable 'u' dropped.", report.m_messages);
    EXPECT_TRUE(report.m_schemaChanged);
    EXPECT_TRUE(report.m_clearsTable);
}

// Whatever the words, a change of sqlite_master is a change of the schema; only a
// run of plain queries changes no data.
TEST_F(RunStatementsTest, SchemaAndDataChangesAreTold)
{
    // The cases run in order on one connection, so the drops need the view and index made just
    // before them. The semicolon inside the trigger's body must not end the statement.
    const struct {
        const char* text;
        bool schemaChanged;
        // Follows the kind of statement and not the rows it touched: an update where 0 and "begin;
        // rollback" change nothing and are still expected to be true.
        bool changesData;
    } cases[] = {
        {"select * from t; select 1", false, false},
        {"create view v as select id from t", true, true},
        {"drop view v", true, true},
        {"create index i on t(name)", true, true},
        {"drop index i", true, true},
        {"alter table t add column extra", true, true},
        {"create trigger tr after insert on t begin delete from t where 0; end", true, true},
        {"update t set name = 'z' where 0", false, true},
        {"delete from t where id in (select id from t where 0)", false, true},
        {"begin; rollback", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const dbRunReport report = RunStatements(m_connection.get(), c.text, 100);
        EXPECT_FALSE(report.m_failed) << report.m_messages;
        EXPECT_EQ(c.schemaChanged, report.m_schemaChanged);
        EXPECT_EQ(c.changesData, report.m_changesData);
    }
}

// A cancel before a statement, or while it runs, ends the run there; what ran before
// stays done, and a version-2 file is written back with it, unless the interrupted
// change took the open transaction with it.
TEST(RunStatementsCancel, ACancelEndsTheRunAndWhatRanBeforeStays)
{
    // One insert for each row, because the 2.8 engine has no VALUES list of several rows.
    const char kSetUp[] = "create table t(id integer, name text); insert into t values(1, 'a');"
                          "insert into t values(2, 'b'); insert into t values(3, 'c');";
    // Ten copies of a three-row table give 3^10 = 59049 combinations, enough work for the engine
    // to report while the statement runs.
    const char kRun[] = "update t set name = 'x' where id = 1;\n"
                        "select count(*) from t a, t b, t c, t d, t e, t f, t g, t h, t i, t j;\n"
                        "delete from t";
    const char kInTransaction[] =
        "begin; update t set name = 'x' where id = 1;\n"
        "update t set name = (select count(*) from t a, t b, t c, t d, t e, t f, t g, t h, t i, t j) where id = 2;\n"
        "delete from t";
    const char kNotRun[] = "1 rows effected.\nCancelled: statements 2 to 3 did not run.";
    const char kInterrupted[] =
        "1 rows effected.\nCancelled: statement 2 of 3 was interrupted and rolled back; the ones after it did not run.";
    // The begin is statement 1 and gives the "0 rows" line. The first update keeps its message
    // although the rollback undoes it.
    const char kTransactionGone[] =
        "0 rows effected.\n1 rows effected.\nCancelled: statement 3 of 4 was interrupted and rolled back; the ones after "
        "it did not run. The open transaction was rolled back with it.";
    const struct {
        bool version2;
        const char* text;
        const char* cancelAt;  // the statement whose report, or whose first engine report, is refused
        bool whileRunning;
        const char* messages;
        // The name left in the row with id 1: "x" if the first update survived, "a" if it was lost
        // with the transaction.
        const char* firstName;
    } cases[] = {
        {false, kRun, "Running statement 2 of 3", false, kNotRun, "x"},
        {true, kRun, "Running statement 2 of 3", false, kNotRun, "x"},
        {false, kRun, "Running statement 2 of 3", true, kInterrupted, "x"},
        {true, kRun, "Running statement 2 of 3", true, kInterrupted, "x"},
        {false, kInTransaction, "Running statement 3 of 4", true, kTransactionGone, "a"},
        {true, kInTransaction, "Running statement 3 of 4", true, kTransactionGone, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version2 ? "version 2, " : "version 3, ") + c.messages);
        ScratchDir dir;
        const std::string path = dir.File("w.db");
        if (c.version2) {
            dbConnection made(path);  // a missing file becomes a version-2 database
            dbResult result(&made);
            ASSERT_TRUE(result.Query(kSetUp)) << result.GetError();
        } else {
            MakeVersion3Database(path, kSetUp);
        }
        dbConnection connection(path);
        ASSERT_EQ(c.version2, connection.IsVersion2());
        std::string doing;
        bool cancelled = false;
        // The engine's own reports have an empty text, so doing remembers the last named statement
        // to tell which one they belong to. Once cancelled is set it stays set, and every later
        // report is refused as well.
        const v2::ProgressReport report = [&](const std::string& what, uint64_t, uint64_t) {
            cancelled = cancelled || (c.whileRunning ? what.empty() && doing == c.cancelAt : what == c.cancelAt);
            if (!what.empty())
                doing = what;
            return !cancelled;
        };
        // The connection passes on the engine's steps and RunStatements the statement numbers. The
        // lambda captures by reference, so both work on the same doing and cancelled.
        connection.SetProgress(report);
        std::vector<wxString> writeBacks;
        const dbRunReport run = RunStatements(&connection, c.text, 100,
                                              {report, [&](const wxString& writing) { writeBacks.push_back(writing); }});
        // Taken off before the checks, since the callback would go on answering false, and since
        // the variables it refers to are destroyed before the connection.
        connection.SetProgress(nullptr);
        EXPECT_TRUE(run.m_failed);
        EXPECT_EQ(c.messages, run.m_messages);
        // Only a version-2 file is written back, once.
        EXPECT_EQ(c.version2 ? std::vector<wxString>{"Writing the changes"} : std::vector<wxString>{}, writeBacks);
        EXPECT_FALSE(connection.InTransaction());

        // A second connection reads from the file, so it sees what was really written. All three
        // rows must be there, as the closing delete never ran.
        dbConnection again(path);
        dbResult rows(&again);
        ASSERT_TRUE(rows.Query("select name from t order by id")) << rows.GetError();
        ASSERT_EQ(3, rows.GetRowCount());
        EXPECT_STREQ(c.firstName, rows.GetCell(0, 0));
    }
}

// A run is one call of the 2.8 engine, as a whole text given to the connection is:
// change_count() counts the rows of every statement before it in the run (a new run
// starts again from 0), and a statement cut short before its semicolon is reported
// near the semicolon, as in the whole text, or near its last word at the end of the text.
TEST(RunStatementsVersion2, TheRunIsOneCallOfTheEngine)
{
    ScratchDir dir;
    dbConnection connection(dir.File("w.db"));
    ASSERT_TRUE(connection.IsVersion2());
    // The cases share one connection and its table. In the first, 1 + 1 + 2 changed rows make the
    // count 4 and leave the values 2 and 3; the second starts again at 0; in the third the delete
    // of the 2 makes it 1, and the failed select adds nothing.
    const struct {
        const char* text;
        const char* messages;
        const char* lastCell;  // the last query's first cell; none: it failed
    } cases[] = {
        {"create table t(a); insert into t values(1); insert into t values(2); update t set a = a + 1;"
         "select change_count()",
         "Table 't' created.\n1 rows effected.\n1 rows effected.\n2 rows effected.", "4"},
        {"select change_count()", "", "0"},
        {"delete from t where a = 2; select a from t where a=; select change_count()",
         "1 rows effected.\nError: near \";\": syntax error", "1"},
        {"select a from t where a=", "Error: near \"=\": syntax error", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const dbRunReport report = RunStatements(&connection, c.text, 100);
        EXPECT_EQ(c.messages, dbBytes(report.m_messages));
        // A query after a failed statement still has its rows kept; when the last statement itself
        // fails, there must be no one-row result.
        ASSERT_EQ(c.lastCell != nullptr, report.m_lastRows && report.m_lastRows->GetRowCount() == 1);
        if (c.lastCell) {
            EXPECT_STREQ(c.lastCell, report.m_lastRows->GetCell(0, 0));
        }
    }
}
