/*
 * Checks how SQL text is cut into statements, which of them the caret belongs to, and what a
 * statement is expected to do. Cutting has to follow quotes, comments and trigger bodies, since a
 * semicolon within them ends nothing. Two ways of judging a statement are tested side by side:
 * ClassifyStatement looks for phrases anywhere in the text, while IsPlainQuery and SchemaChangeOf
 * read it from its first word on. No database is opened; the functions see only text.
 */
#include <gtest/gtest.h>

#include "sql/statement_split.h"
#include "sql/statements.h"

// Each statement as the connection runs it: with the semicolon that ends it, if any.
TEST(SplitStatements, CutsWhereStatementsEnd)
{
    struct Case {
        const char* text;
        std::vector<wxString> statements;
    };
    // In the second trigger the first "end;" closes the CASE and only the next one closes the
    // body, so cutting at the first "end;" would split the trigger. The word trigger as a table
    // name, or begin as a column, must not start a body: "create table trigger(a);" ends at its
    // own semicolon.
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
        // RunText includes the closing semicolon, which m_text leaves out.
        for (const dbStatement& statement : SplitStatementsAt(c.text))
            run.push_back(statement.RunText());
        EXPECT_EQ(c.statements, run);
    }
}

TEST(StatementAt, TakesTheStatementHoldingTheCaretElseTheOneBefore)
{
    // The caret stands at the "|", which is no part of the text.
    const char* cases[][2] = {
        {"select 1;\nsel|ect 2;\nselect 3;", "select 2;"},
        {"|  select 1; select 2", "select 1;"},         // before the first: the first
        {"select 1;| select 2", "select 1;"},           // just after a semicolon: its statement
        {"select 1; |select 2", "select 2"},            // at a statement's first character
        {"select 1;\n\n|\nselect 2", "select 1;"},     // between two: the one before
        {"select 1; select 2;  |", "select 2;"},
        {"select 'a;|b'; select 2", "select 'a;b';"},
        {"create trigger tr after insert on t begin delete from u;| end; select 1",
         "create trigger tr after insert on t begin delete from u; end;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        std::string text = c[0];
        // The mark's index is also the caret's position once the mark is erased, because the text
        // before it does not move.
        const size_t caret = text.find('|');
        text.erase(caret, 1);
        dbStatementSpan span;
        // The end of a statement counts as part of it: in "select 1; select 2" a caret at 9, right
        // after the semicolon, still gives the first statement, and one at 10 gives the second.
        ASSERT_TRUE(StatementAt(text, caret, span));
        // The span covers the semicolon but not the blanks around the statement. In the first case
        // it has offset 10 and length 9.
        EXPECT_EQ(c[1], text.substr(span.offset, span.length));
    }
    dbStatementSpan span;
    // A text with nothing but a comment has no statement to fall back on, so the call returns
    // false.
    EXPECT_FALSE(StatementAt(" -- nothing\n", 3, span));
}

TEST(ClassifyStatement, SubstringsOfTheLowerCaseTextSetTheirMarks)
{
    struct Case {
        const char* statement;
        bool clearsTable, schemaChanged, recognised, isQuery;
    };
    // The marks come from words found anywhere, even in a string literal: 'do not select me' turns
    // an INSERT into one that clears the table and counts as a query, while VALUES(1) leaves both
    // marks off. Comments are taken out first, so the "select" and "drop table" in them have no
    // effect.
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
    // Leading blanks and comments are skipped before the first word is looked at.
    for (const char* statement : {"select 1", "  SELECT * FROM t", "-- note\nselect 1", "/* x */ select 1"})
        EXPECT_TRUE(IsPlainQuery(statement)) << statement;
    // A SELECT further inside does not count, unlike for m_isQuery. A statement starting with WITH
    // is refused because it can end in a DELETE, as it does here.
    for (const char* statement : {"", "insert into t select 1", "with x as (select 1) delete from t", "explain select 1",
                                  "pragma table_info(t)", "update t set a = (select 1)"})
        EXPECT_FALSE(IsPlainQuery(statement)) << statement;
}

TEST(SplitStatementsAt, EachStatementStartsWhereTheTextHasIt)
{
    // Characters, not bytes: the caret goes there in the editor.
    const std::vector<dbStatement> statements = SplitStatementsAt(wxString::FromUTF8("select 'é';\n  -- note\n  bad one ;\tselect 3"));
    ASSERT_EQ(3u, statements.size());
    // The first statement takes 11 characters, then come a line break and two blanks, so the
    // second starts at 14. Counted in UTF-8 bytes it would be 15, as é takes two.
    EXPECT_EQ(0u, statements[0].m_start);
    // A comment in front of a statement belongs to it and is where it starts, while a comment with
    // no statement after it is dropped.
    EXPECT_EQ("-- note\n  bad one ", statements[1].m_text);
    EXPECT_EQ(14u, statements[1].m_start);
    EXPECT_EQ(34u, statements[2].m_start);
}

TEST(SchemaChangeOf, NamesWhatACreateOrDropMakesOrDrops)
{
    struct Case {
        const char* statement;
        const char* kind;
        const char* name;
        bool creates;
    };
    // Words such as UNIQUE, TEMP and IF NOT EXISTS are passed over, a schema prefix is cut off
    // (main.v gives v), and quotes or brackets are removed from the name. With the name missing,
    // as in "drop index", the kind is empty too.
    const Case cases[] = {
        {"CREATE INDEX idx_t ON t(a)", "index", "idx_t", true},
        {"create unique index if not exists \"my idx\" on t(a)", "index", "my idx", true},
        {"CREATE TEMP TABLE scratch(a)", "table", "scratch", true},
        {"create view main.v as select 1", "view", "v", true},
        {"/* old */ DROP TRIGGER IF EXISTS [log it]", "trigger", "log it", false},
        {"drop table t", "table", "t", false},
        {"insert into t values(1)", "", "", false},
        {"create", "", "", true},
        {"drop index", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const dbSchemaChange change = SchemaChangeOf(c.statement);
        EXPECT_EQ(c.kind, change.m_kind);
        EXPECT_EQ(c.name, change.m_name);
        // An empty kind means that no schema change was recognised, and then m_creates is not
        // compared.
        if (!change.m_kind.empty()) {
            EXPECT_EQ(c.creates, change.m_creates);
        }
    }
}
