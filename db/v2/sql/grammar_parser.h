// The parser of the 2.8 grammar: a recursive-descent parser that takes each statement
// the way the engine does, including its rule that a fallback keyword is a name
// wherever its keyword reading cannot go on, and builds the statement's tree. Internal
// to the version-2 layer; ParseTableDef, CheckStoredSql and the translator use it.
#pragma once

#include <string>
#include <vector>

#include "db/v2/sql/grammar.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/sql/sql_tree.h"
#include "db/v2/records/table_def.h"

namespace v2 {

// Which CREATE statement is being read, for the messages that name a construct.
enum class StatementKind { Table, TableAsSelect, Index, View, Trigger, Other };

class Parser {
public:
    // schema may be null: the checks that look at other objects are then left out.
    Parser(const std::string& sql, const StoredSchema* schema);

    // Also makes the checks the engine makes only when a statement creates an object,
    // never when it loads a stored text: the tables in the FROM clause of a view's
    // last select part exist in the main database, and USING finds its columns on
    // both sides of its join. Needs a schema.
    void CheckAsNew() { m_asNew = true; }

    // Reads every statement of the grammar, not only the CREATE statements a file
    // may store.
    void AllStatements() { m_allStatements = true; }

    enum class Step { Statement, End, Refused };
    // Reads the next statement, making the checks the engine makes while loading it.
    Step Next(Statement& statement);

    // After a Statement: where the text goes on after it (past its ;).
    size_t Position() const;
    // The text's tokens but white space and comments, and the index of the next one to
    // read: those of a statement lie between the indexes before and after its Next.
    const std::vector<Token>& Tokens() const { return m_tokens; }
    size_t TokenIndex() const { return m_pos; }
    // Goes on from the token of that index: past a statement known without reading it,
    // or back to read one after all.
    void SetTokenIndex(size_t index) { m_pos = index; }

    // The first words of the next statement (quotes removed), at most count of them.
    std::vector<std::string> NextWords(size_t count) const;

    // Passes over the next statement, through its ; (for statements of another
    // dialect): its text runs from start to end. False at the end of the text.
    bool Skip(size_t& start, size_t& end);

    // After Refused: the message for the user, and the engine's own message.
    const std::string& Message() const { return m_message; }
    const std::string& EngineMessage() const { return m_engineMessage; }

private:
    // Where the parse is, for naming what it stopped at.
    enum class Place { Other, IndexColumns, KeyColumns, TriggerStep };
    class PlaceScope;
    class DepthScope;

    // Token cursor over the tokens that are not white space or comments. Past the
    // end stands a ; that carries the last token read, as the engine supplies one.
    const Token& Peek(size_t ahead = 0) const;
    bool At(TokenType type, size_t ahead = 0) const;
    bool AtKeyword(Keyword keyword, size_t ahead = 0) const;
    bool Accept(TokenType type);
    bool Accept(Keyword keyword);
    bool Expect(TokenType type);
    bool Expect(Keyword keyword);
    std::string Text(const Token& token) const;
    std::string Value(const Token& token) const;

    // The three kinds of name positions of the grammar.
    bool IsId(const Token& token) const;    // bare or bracketed name, or a fallback keyword
    bool IsWord(const Token& token) const;  // IsId or a string
    bool IsName(const Token& token) const;  // IsWord or a join word
    bool ExpectName(std::string* value = nullptr);
    bool ExpectId(std::string* value = nullptr);
    // A table name, possibly after a database name and a dot.
    bool ExpectTableName(std::string* name = nullptr, std::string* qualified = nullptr);

    // Each returns false once the statement is refused.
    bool SyntaxError();
    bool Refuse(const std::string& engineMessage);
    bool RefuseConstruct(const std::string& construct, const std::string& engineMessage);
    std::string SyntaxMessage() const;
    std::string NameConstruct() const;

    bool ParseStatement(Statement& statement);
    bool ParseCreate(Statement& statement);
    bool ParseCreateTable(Statement& statement);
    bool ParseColumnDef(TableDef& table, bool& hasPrimaryKey);
    bool ParseColumnType(ColumnDef& column);
    bool ParseDefaultValue(ColumnDef& column);
    bool ParseColumnConstraint(TableDef& table, bool& hasPrimaryKey);
    bool ParseTableConstraint(TableDef& table, bool& hasPrimaryKey);
    bool ParseKeyList(std::vector<std::string>& names, Place place);
    bool ParseNameList(std::vector<std::string>* names = nullptr);
    bool ParseConflict(Conflict* conflict = nullptr);
    bool ParseResolution(Conflict* conflict = nullptr);
    bool ParseReferences(ForeignKey& key);
    bool ParseDeferClause();
    bool AddPrimaryKey(TableDef& table, bool& hasPrimaryKey, const std::vector<std::string>& names, Conflict conflict);
    bool AddAutoIndex(TableDef& table, const std::vector<std::string>& names, bool primary, Conflict conflict);
    int ColumnIndex(const TableDef& table, const std::string& name) const;  // -1 when none

    bool ParseCreateIndex(Statement& statement);
    bool ParseCreateView(Statement& statement);
    bool CheckViewSources(const std::string& view, bool temp);
    bool ParseCreateTrigger(Statement& statement);
    bool ParseTriggerStep(Statement& statement);
    bool CheckNewName(const Token& nameToken, const std::string& name);
    const StoredSchema::Table* FindTable(const std::string& name) const;

    // The other statements (grammar_statements.cpp). qualified: a database name may
    // stand before the table's (not in a trigger's body).
    bool ParseInsert(Statement& statement, bool qualified);
    bool ParseUpdate(Statement& statement, bool qualified);
    bool ParseDelete(Statement& statement, bool qualified);
    bool ParseDrop(Statement& statement);
    bool ParseTransaction(Statement& statement);
    bool ParsePragma(Statement& statement);
    bool ParseCopy(Statement& statement);
    bool ParseAttach(Statement& statement);
    bool ParseDetach(Statement& statement);
    bool ParseVacuum(Statement& statement);
    bool ParseTableTarget(Statement& statement, bool qualified);

    // SELECT and expressions (grammar_expression.cpp).
    bool ParseSelect(Select& select);
    bool ParseSimpleSelect(SimpleSelect& select);
    bool ParseResultColumn(ResultColumn& column);
    bool ParseAlias(std::string& alias, bool& hasAlias);
    bool ParseFromList(std::vector<FromItem>& items);
    bool ParseFromItem(FromItem& item);
    bool ParseJoin(bool& more, FromItem& next);
    bool ParseLimit(SimpleSelect& select);
    bool ParseSignedInteger(std::string* text = nullptr);
    bool StartsExpr(const Token& token) const;
    bool ParseExpr(ExprPtr& expr, int minLevel = 1);
    bool ParseOperand(ExprPtr& expr);
    bool ParsePrimary(ExprPtr& expr);
    bool ParseInTarget(Expr& in);
    bool ParseCase(ExprPtr& expr);
    bool ParseRaise(ExprPtr& expr);
    bool ParseExprList(std::vector<ExprPtr>& items, bool& hadEmpty);
    bool ParseValueList(std::vector<ExprPtr>& items);
    ExprPtr NewExpr(ExprKind kind, const Token& first) const;
    void EndAt(Expr& expr) const;  // the expression ends with the token before the cursor

    const std::string& m_sql;
    const StoredSchema* m_schema;
    std::vector<Token> m_tokens;
    Token m_end;
    size_t m_pos = 0;
    Place m_place = Place::Other;
    StatementKind m_kind = StatementKind::Table;
    bool m_allStatements = false;
    size_t m_namePos = 0;  // where the object's name stands
    int m_depth = 0;       // nesting of expressions and FROM clauses
    std::string m_message;
    std::string m_engineMessage;

    // The items of the FROM clause of a new view's last select part.
    struct FromNote {
        bool isTable = false;
        std::string database, table;
        bool on = false;                    // ON and USING of the join before the item
        std::vector<std::string> usingColumns;
    };
    bool m_asNew = false;
    int m_fromDepth = -1;  // the depth of the FROM list whose items are noted; -1: none
    std::vector<FromNote> m_from;
    int m_fromSubqueries = 0;                   // nesting of subqueries in FROM lists
    std::vector<std::string> m_subqueryTables;  // the tables those name
};

} // namespace v2
