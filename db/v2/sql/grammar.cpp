// Checking that a CREATE text is one the 2.8 engine stores (see grammar.h).
#include "db/v2/sql/grammar.h"

#include "db/v2/sql/grammar_parser.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

namespace {

// Adds what a statement creates to the schema that the checks of later statements look at. CREATE
// TABLE ... AS declares no columns, so columnsKnown goes false for it; a view is entered with
// isView set and an empty column list. Other statement types add nothing.
void Record(StoredSchema& schema, const Statement& statement)
{
    StoredSchema::Table table;
    table.name = statement.name;
    switch (statement.type) {
    case StatementType::CreateTable:
        if (statement.select)
            table.columnsKnown = false;
        for (const ColumnDef& column : statement.table.columns)
            table.columns.push_back(column.name);
        schema.tables.push_back(table);
        break;
    case StatementType::CreateView:
        table.isView = true;
        schema.tables.push_back(table);
        break;
    case StatementType::CreateIndex:
        schema.indexes.push_back(statement.name);
        break;
    case StatementType::CreateTrigger:
        schema.triggers.push_back(statement.name);
        break;
    default:
        break;
    }
}

// Reads statement by statement until the text ends or one is refused. Statements recorded before a
// refusal stay in schema, so a caller that wants all or nothing must pass a copy. A null schema
// records nothing.
bool Check(const std::string& sql, StoredSchema* schema, bool asNew, std::string& message)
{
    Parser parser(sql, schema);
    if (asNew)
        parser.CheckAsNew();
    for (;;) {
        Statement statement;
        switch (parser.Next(statement)) {
        case Parser::Step::End:
            message.clear();
            return true;
        case Parser::Step::Refused:
            message = parser.Message();
            return false;
        case Parser::Step::Statement:
            // Each statement takes effect before the next is read, as in the engine.
            if (schema)
                Record(*schema, statement);
            break;
        }
    }
}

} // namespace

bool CheckStoredSql(const std::string& sql, std::string& message)
{
    return Check(sql, nullptr, false, message);
}

bool CheckStoredSql(const std::string& sql, StoredSchema& schema, std::string& message)
{
    return Check(sql, &schema, false, message);
}

bool CheckNewSql(const std::string& sql, StoredSchema& schema, std::string& message)
{
    return Check(sql, &schema, true, message);
}

std::string TriggerTableName(const std::string& sql)
{
    std::vector<Token> tokens;
    for (const Token& token : Tokenize(sql))
        if (token.type != TokenType::Space && token.type != TokenType::Comment)
            tokens.push_back(token);
    // A keyword token counts as a name here, so a table named by such a word is still found.
    const auto isName = [](const Token& token) {
        return token.type == TokenType::Id || token.type == TokenType::String || token.type == TokenType::Keyword;
    };
    // The first ON followed by a name decides: AFTER INSERT ON main.x gives x, and ON x gives x. A
    // text without such a pair gives an empty result.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].keyword != Keyword::On || !isName(tokens[i + 1]))
            continue;
        // ON table, or ON database.table
        if (i + 3 < tokens.size() && tokens[i + 2].type == TokenType::Dot && isName(tokens[i + 3]))
            return TokenValue(sql, tokens[i + 3]);
        return TokenValue(sql, tokens[i + 1]);
    }
    return "";
}

} // namespace v2
