#include <gtest/gtest.h>

#include "sql/statements.h"

// Each statement as the connection runs it: with the semicolon that ends it, if any.
TEST(SplitStatements, CutsWhereStatementsEnd)
{
    struct Case {
        const char* text;
        std::vector<wxString> statements;
    };
    const Case cases[] = {
        {"select 1", {"select 1"}},
        {"  select 1 ;", {"select 1 ;"}},
        {"a;\n\t b ;  \r\n", {"a;", "b ;"}},
        {"a;;b", {"a;", "b"}},                                        // an empty piece is no statement
        {"insert into t values('x;y')", {"insert into t values('x;y')"}},
        {"select \"qty;n\", [a;b], `c;d` from t; select 2", {"select \"qty;n\", [a;b], `c;d` from t;", "select 2"}},
        {"select `it's`; select 'x'", {"select `it's`;", "select 'x'"}},  // a quote inside backticks opens nothing
        {"select 1; -- delete from t; drop table t", {"select 1;"}},      // a commented-out statement runs nothing
        {"select 1 /* ; */ ; /* delete from t; */", {"select 1 /* ; */ ;"}},
        {"select 1 -- note", {"select 1 -- note"}},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES(new.a); DELETE FROM u; END; select 1",
         {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES(new.a); DELETE FROM u; END;", "select 1"}},
        {"create temp trigger tr before delete on t begin select case when old.a then 1 else 2 end; end;select 3",
         {"create temp trigger tr before delete on t begin select case when old.a then 1 else 2 end; end;", "select 3"}},
        {"create table trigger(a); select begin from t; select 2", {"create table trigger(a);", "select begin from t;", "select 2"}},
        // What is left open runs to the end, for the engine to report.
        {"select 'open; still", {"select 'open; still"}},
        {"create trigger tr after insert on t begin select 1;", {"create trigger tr after insert on t begin select 1;"}},
        {"select 1; /* open", {"select 1;"}},
        {"   ", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<wxString> run;
        for (const dbStatement& statement : SplitStatements(c.text))
            run.push_back(statement.RunText());
        EXPECT_EQ(c.statements, run);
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
        {"-- select all\nupdate t set a = 1 /* drop table t */", false, false, true, false},  // comments say nothing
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

TEST(IsPlainQuery, OnlyASelectFirst)
{
    for (const char* statement : {"select 1", "  SELECT * FROM t", "-- note\nselect 1", "/* x */ select 1"})
        EXPECT_TRUE(IsPlainQuery(statement)) << statement;
    for (const char* statement : {"", "insert into t select 1", "with x as (select 1) delete from t", "explain select 1",
                                  "pragma table_info(t)", "update t set a = (select 1)"})
        EXPECT_FALSE(IsPlainQuery(statement)) << statement;
}
