// The translator's own types, shared by its expression, SELECT and statement parts.
#pragma once

#include <string>
#include <vector>

#include "db/v2/translate/catalog.h"
#include "db/v2/sql/sql_tree.h"
#include "db/v2/translate/translator.h"

struct sqlite3;

namespace v2 {

// What a value may be at run time in the working copy. A 2.8 text is a TEXT; the
// engine's integers and reals inside a statement (rowids, counts, the results of
// arithmetic) are INTEGER and REAL until they are stored or shown.
enum : unsigned {
    kTextClass = 1,
    kIntegerClass = 2,
    kRealClass = 4,
};

// An expression written for the working copy.
struct Value {
    std::string sql;
    ValueType type = ValueType::Numeric;
    unsigned classes = kTextClass;
    bool boolean = false;     // 0, 1 or NULL: usable as a condition as it is
    bool column = false;      // a column reference: compares through the column's affinity
    bool ownOrder = false;    // ... of a table whose working copy declares its 2.8 order: it sorts so bare
    std::string aggregate;    // the name of an aggregate function it calls, as written; empty when none
    std::string literal;      // a numeric literal: the token as written
    bool isLiteral = false;
    // A column reference: its table's own name and the column's declared name (_ROWID_
    // for a rowid), which the column-name pragmas name a result column by.
    std::string realTable, realColumn;
};

// A table, view or subquery of a FROM list, and how its columns are named.
struct Source {
    std::string qualifier;      // the alias, else the table's name: what names its columns
    std::string table;          // the table's own name; empty for a subquery
    std::string sqlQualifier;   // how the written SQL names it
    std::vector<CatalogColumn> columns;
    std::vector<std::string> sqlColumns;  // each column's name in the written SQL
    bool hasRowid = false;
    std::string rowidSql;       // how the written SQL names its rowid
    int rowidAlias = -1;        // its INTEGER PRIMARY KEY column
    // NEW or OLD of a trigger the store runs: each column is the parameter
    // :<prefix><position>, the rowid :<prefix>rowid.
    std::string parameterPrefix;
    // NEW or OLD of a trigger, which its body's subqueries see too: the engine has no
    // other correlated subqueries.
    bool triggerRow = false;
    // NEW and OLD of a view: SQLite 3 gives their values no column's affinity, so they
    // may arrive as numbers and compare as values, not as columns.
    bool withoutAffinity = false;
    // A table of the file or a temporary one: the working copy declares each of its
    // columns with the collation of its 2.8 type (SQLite 3 then sorts by a column
    // through its own index, as a virtual table's plan may too).
    bool declaredOrder = false;
    // How it joins the source before it: a `*` leaves out the columns the join shares.
    bool natural = false;
    std::vector<std::string> usingColumns;
};

// The terms of a condition joined by AND at its top.
size_t AndTerms(const Expr* expr);

// Whether the engine takes an expression for a constant: it holds no column, no
// function call and no subquery. A double-quoted name counts as a column.
bool IsConstant(const Expr& expr);

struct Scope {
    std::vector<Source> sources;
    const Scope* outer = nullptr;
};

// A result column of a SELECT as written for the working copy.
struct Output {
    Value value;                // the expression
    std::string name;           // the 2.8 engine's name for it
    // Its name as a column of a view, of a subquery in FROM or of a table made by
    // CREATE TABLE ... AS: the alias, else the column of table.column, else the text.
    std::string columnName;
    // How the select wrote it, for an ORDER BY of a compound select to find it by:
    // its alias, or (without one) its text.
    bool aliased = false;
    std::string written;
    unsigned classes = 0;       // what the column delivers: a real as its text
};

class Translator {
public:
    Translator(const std::string& text, Catalog& catalog, sqlite3* db,
               const TranslateOptions& options = TranslateOptions())
        : m_text(text), m_catalog(catalog), m_db(db), m_loading(options.loading),
          m_inTransaction(options.inTransaction), m_transactionConflict(options.transactionConflict),
          m_holdsLargestRowid(options.holdsLargestRowid),
          m_fullColumnNames(options.fullColumnNames), m_shortColumnNames(options.shortColumnNames)
    {
    }

    const std::string& Error() const { return m_error; }
    // Writes views in place of their names, not as a WITH clause.
    void ViewsInline() { m_viewsInline = true; }
    // Reads a view of this database (none for a temporary one): as in the engine, its
    // tables are looked up there only, and named with it when missing.
    void FixDatabase(const std::string& database) { m_fixedDatabase = database; }
    const std::vector<std::pair<std::string, std::string>>& With() const { return m_with; }

    // Expressions (translate_expr.cpp). Each returns false once an error is set.
    bool Expression(const Expr& expr, const Scope& scope, Value& out);
    bool Condition(const Expr& expr, const Scope& scope, Value& out);  // out.sql is 0, 1 or NULL
    // Appends " WHERE condition" when there is a condition; no aggregate may stand in it.
    // joinTerms: the terms the join conditions of its FROM list add to it.
    bool Where(const Expr* where, const Scope& scope, std::string& sql, size_t joinTerms = 0);
    bool NoAggregate(const Value& value);
    std::string AsText(const Value& value) const;     // a TEXT or NULL
    std::string AsStored(const Value& value) const;   // what a column of the working copy stores
    std::string ForComparison(const Value& value) const;
    std::string Comparison(const Value& left, const std::string& op, const Value& right) const;
    std::string CollationFor(ValueType type) const;
    std::string NameOf(const Expr& expr) const;       // the 2.8 name of a result column

    // SELECT (translate_select.cpp). outputs receives the result columns.
    bool SelectSql(const Select& select, const Scope* outer, std::string& sql, std::vector<Output>& outputs,
                   bool numbered = false);
    // The same with the result columns named by position (c1, c2, ...), for
    // statements that take a query's rows.
    bool NumberedSelect(const Select& select, const Scope* outer, std::string& sql, std::vector<Output>& outputs);
    bool SourceOf(const std::string& database, const std::string& table, const std::string& alias, Source& source);

    // Statements (translate_statements.cpp).
    bool Statement(const v2::Statement& statement, Translation& out);

    bool Fail(const std::string& message);

private:
    bool Column(const Expr& expr, const Scope& scope, Value& out);
    bool Call(const Expr& expr, const Scope& scope, Value& out);
    bool Arguments(const Expr& expr, const Scope& scope, std::vector<Value>& args);
    bool Unary(const Expr& expr, const Scope& scope, Value& out);
    bool Binary(const Expr& expr, const Scope& scope, Value& out);
    bool Chain(const Expr& expr, const Scope& scope, Value& out);
    bool In(const Expr& expr, const Scope& scope, Value& out);
    bool Case(const Expr& expr, const Scope& scope, Value& out);
    bool ValueSubquery(const Select& select, const Scope& scope, std::string& sql, std::vector<Output>& outputs);

    // How a simple select is written: on its own (result columns named as the 2.8
    // engine names them, or by position), or as a part of a compound select, whose
    // rows are appended (UNION ALL) or told apart by their exact texts.
    enum class Part { Whole, Numbered, Appended, Distinct };
    bool StoredCount(const v2::SimpleSelect& select, std::string& sql);
    bool SimpleSelect(const v2::SimpleSelect& select, const Scope* outer, std::string& sql,
                      std::vector<Output>& outputs, Part part);
    bool FromList(const std::vector<FromItem>& items, Scope& scope, std::string& sql);
    bool FromItemSql(const FromItem& item, Scope& scope, std::string& sql, size_t& first);
    bool Join(const FromItem& item, const Scope& scope, size_t left, size_t right, std::string& on);
    // parts: a compound select's parts, each one's result columns; null for a simple select.
    bool OrderBy(const std::vector<OrderTerm>& terms, const std::vector<Output>& outputs, const Scope* scope,
                 const std::vector<std::vector<Output>>* parts, std::string& sql);
    bool ResultColumns(const v2::SimpleSelect& select, const Scope& scope, std::vector<Output>& outputs);
    std::string ColumnName(const std::string& qualifier, const std::string& table, const std::string& column,
                           bool joined) const;

    bool Insert(const v2::Statement& statement, Translation& out);
    bool Update(const v2::Statement& statement, Translation& out);
    bool Delete(const v2::Statement& statement, Translation& out);
    bool NewTableName(const v2::Statement& statement);
    bool CreateTable(const v2::Statement& statement, Translation& out);
    bool CreateIndex(const v2::Statement& statement, Translation& out);
    bool CreateView(const v2::Statement& statement, Translation& out);
    bool CreateTrigger(const v2::Statement& statement, Translation& out);
    bool TriggerBody(const v2::Statement& statement, const CatalogTable& table, std::string& sql);
    Scope TriggerScope(const v2::Statement& statement, const CatalogTable& table) const;
public:
    bool TriggerProgram(const v2::Statement& statement, const std::string& database, v2::TriggerProgram& program);
private:
    bool Drop(const v2::Statement& statement, Translation& out);
    bool Copy(const v2::Statement& statement, Translation& out);
    Conflict EffectiveConflict(Conflict conflict) const;
    bool TriggerStep(const v2::Statement& step, const Scope& scope, std::string& sql);
    bool ModifiedTable(const v2::Statement& statement, CatalogTable*& table, bool inTrigger);
    std::string Original(size_t start, size_t end) const { return m_text.substr(start, end - start); }

    const std::string& m_text;
    Catalog& m_catalog;
    sqlite3* m_db;
    std::string m_error;
    bool m_loading;            // a stored text: the object is in the catalog already, its rows are not checked
    bool m_inTransaction;
    Conflict m_transactionConflict;
    std::function<bool(const std::string& table)> m_holdsLargestRowid;
    bool m_inTrigger = false;  // translating a trigger's body: its targets stay unqualified
    bool m_inView = false;     // translating a view, which SQLite 3 lets hold no parameters
    bool m_program = false;    // translating a trigger the store runs: RAISE is a call of v2_raise()
    bool m_fullColumnNames, m_shortColumnNames;
    // An aggregate query without GROUP BY: the engine reads its columns outside
    // aggregates after the last row, so they are NULL.
    bool m_bareColumnsNull = false;
    int m_aggregateDepth = 0;  // translating the arguments of an aggregate call
    int m_expressionDepth = 0; // the nesting of the expression being translated
    // The views the statement reads, as common table expressions before it: (name,
    // query), each after those it reads. Inline: each view's query in its place
    // instead, as in a trigger's body, where SQLite 3 takes no WITH.
    std::vector<std::pair<std::string, std::string>> m_with;
    bool m_viewsInline = false;
    std::string m_fixedDatabase;
    // The result columns whose aliases the select being translated may use in its
    // WHERE, GROUP BY, HAVING and ORDER BY, where no column has the name; its scope.
    const std::vector<ResultColumn>* m_aliases = nullptr;
    const Scope* m_aliasScope = nullptr;
    void ReadsView(const CatalogTable& view);
    std::string WithViews(const std::string& sql) const;  // sql after the WITH clause, if any
};

} // namespace v2
