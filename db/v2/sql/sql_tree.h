// The tree of a 2.8 statement as the parser reads it: what the translator turns into
// SQL for the working copy. Positions are byte offsets into the statement's text, so
// that result columns can be named by their text as written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"

namespace v2 {

struct Select;

enum class ExprKind {
    Integer,   // text: the token as written
    Float,     // text: the token as written
    String,    // text: the value; quotedName when written in double quotes
    Null,
    Variable,  // ?
    Column,    // database, table (may be empty), text: the column
    Call,      // text: the function name as written; star for f(*)
    Unary,     // op: Minus, Plus, Tilde; or keyword Not
    Binary,    // op: the operator token; or keyword And / Or
    IsNull,    // negated: NOTNULL, NOT NULL, IS NOT NULL
    Like,      // negated; operands: value, pattern
    Glob,
    Between,   // negated; operands: value, low, high
    InList,    // negated; operands: value, then the list (empty items left out)
    InSelect,  // negated; operands: value; select
    InTable,   // negated; operands: value; database, table
    Case,      // hasBase; operands: [base,] when, then, ..., [else]; hasElse
    Raise,     // text: IGNORE, ROLLBACK, ABORT or FAIL; message
    Subquery,  // select
};

struct Expr {
    ExprKind kind = ExprKind::Null;
    TokenType op = TokenType::Illegal;  // Unary and Binary operators
    Keyword keyword = Keyword::None;    // Not, And, Or
    bool negated = false;
    bool star = false;
    bool quotedName = false;            // a "double-quoted" string, which may name a column
    bool hasBase = false;
    bool hasElse = false;
    bool emptyArgument = false;         // a call with an empty item in its argument list
    std::string text;
    std::string database, table;
    std::string message;                // Raise
    std::vector<std::unique_ptr<Expr>> operands;
    std::unique_ptr<Select> select;
    size_t start = 0, end = 0;           // the expression's text

    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // A chain of 100,000 terms is a tree as deep: it is taken apart level by level,
    // not by a recursion as deep as the tree.
    ~Expr();
};

using ExprPtr = std::unique_ptr<Expr>;

struct ResultColumn {
    ExprPtr expr;             // none for * and table.*
    bool star = false;
    std::string starTable;    // table.*: the table
    std::string alias;
    bool hasAlias = false;
};

enum class JoinKind { Comma, Inner, Left, Cross };

struct FromItem {
    // Before the item: how it joins the one before.
    JoinKind join = JoinKind::Comma;
    bool natural = false;
    std::string database, table;           // a table or view
    std::unique_ptr<Select> subquery;      // (SELECT ...)
    std::vector<FromItem> nested;          // (a, b): a parenthesised FROM list
    std::string alias;
    bool hasAlias = false;
    ExprPtr on;
    std::vector<std::string> usingColumns;
    bool hasUsing = false;
};

struct OrderTerm {
    ExprPtr expr;
    std::string collate;  // empty when none
    bool desc = false;
};

struct SimpleSelect {
    bool distinct = false;
    std::vector<ResultColumn> columns;
    std::vector<FromItem> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;  // empty items left out
    bool hasGroupBy = false;
    ExprPtr having;
    std::vector<OrderTerm> orderBy;
    bool hasLimit = false;
    std::string limit, offset;     // signed integer literals as written; offset empty when none
};

enum class CompoundOp { Union, UnionAll, Intersect, Except };

struct Select {
    std::vector<SimpleSelect> parts;
    std::vector<CompoundOp> ops;  // between parts
};

enum class StatementType {
    Select, Insert, Update, Delete,
    CreateTable, CreateIndex, CreateView, CreateTrigger,
    DropTable, DropIndex, DropView, DropTrigger,
    Begin, Commit, Rollback,
    Pragma, Copy, Attach, Detach, Vacuum,
};

struct Assignment {
    std::string column;
    ExprPtr value;
};

struct Statement {
    StatementType type = StatementType::Select;
    bool explain = false;
    bool temp = false;
    size_t start = 0, end = 0;          // the statement's text up to its ; (or the end of the text)
    size_t lastTokenEnd = 0;            // where its last token ends: what a CREATE text stores
    Conflict conflict = Conflict::None; // INSERT OR, UPDATE OR, COPY OR, BEGIN ON CONFLICT, index ON CONFLICT
    std::string database, name;         // the object created, dropped or changed; the table of DML and COPY
    std::unique_ptr<Select> select;     // SELECT, INSERT ... SELECT, CREATE TABLE ... AS, CREATE VIEW

    // INSERT: column list (empty when none) and VALUES
    std::vector<std::string> columns;
    bool hasColumns = false;
    std::vector<ExprPtr> values;
    // UPDATE
    std::vector<Assignment> assignments;
    ExprPtr where;                      // UPDATE, DELETE
    // CREATE TABLE
    TableDef table;
    // CREATE INDEX: table in tableName, columns in columns; unique
    bool unique = false;
    std::string tableName;
    // CREATE TRIGGER
    std::string timing;                 // BEFORE, AFTER or INSTEAD OF
    std::string event;                  // INSERT, UPDATE or DELETE
    std::vector<std::string> ofColumns; // UPDATE OF
    ExprPtr when;
    std::vector<Statement> steps;
    size_t bodyStart = 0;               // from BEGIN through END
    // PRAGMA: name and value (value as written, quotes removed); COPY: file, delimiter;
    // ATTACH: file and name
    std::string value;
    bool hasValue = false;
    std::string file, delimiter;
};

} // namespace v2
