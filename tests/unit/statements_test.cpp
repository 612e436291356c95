#include <gtest/gtest.h>

#include "sql/statements.h"

TEST(SplitStatements, CutsAtEverySemicolonAndTrimsOnlyWhatFollows)
{
    struct Case {
        const char* text;
        std::vector<wxString> statements;
    };
    const Case cases[] = {
        {"select 1", {"select 1"}},
        {"  select 1 ;", {"  select 1 "}},                        // leading blanks and the one before ";" stay
        {"a;\n\t b ;  \r\n", {"a", "b "}},                       // no empty statement after the last ";"
        {"a;;b", {"a", "", "b"}},                                // an empty statement between two
        {"insert into t values('x;y')", {"insert into t values('x", "y')"}},  // purely textual
        {"a; -- note", {"a", "-- note"}},
        {"   ", {"   "}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.statements, SplitStatements(c.text));
    }
}

TEST(ClassifyStatement, SubstringsOfTheLowerCaseTextSetTheirMarks)
{
    struct Case {
        const char* statement;
        bool clearsTable, schemaChanged, recognised, isQuery;
    };
    const Case cases[] = {
        {"SELECT * FROM t", true, false, true, true},
        {"select * from t", true, false, true, true},
        {"UPDATE t SET a = 1", false, false, true, false},
        {"update t set last_update = 1", false, false, true, false},
        {"insert into t values('do not select me')", true, false, true, true},
        {"INSERT INTO t VALUES(1)", false, false, true, false},
        {"delete from t", false, false, true, false},
        {"Create Table x(a)", true, true, true, false},
        {"create view v as select 1", true, true, true, true},
        {"DROP TABLE t", true, true, true, false},
        {"drop view v", false, false, false, false},
        {"create index i on t(a)", false, false, false, false},
        {"create  table x(a)", false, false, false, false},  // two blanks: not the phrase
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const dbStatementClass marks = ClassifyStatement(c.statement);
        EXPECT_EQ(c.clearsTable, marks.m_clearsTable);
        EXPECT_EQ(c.schemaChanged, marks.m_schemaChanged);
        EXPECT_EQ(c.recognised, marks.m_recognised);
        EXPECT_EQ(c.isQuery, marks.m_isQuery);
    }
}
