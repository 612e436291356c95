// Naming what a refused text holds. Most texts the 2.8 grammar refuses were written
// for SQLite 3, so where the parse stopped at a SQLite 3 construct the message names
// it instead of only saying where the parse stopped. This runs only once the grammar
// has failed: it shapes the message, never the verdict.
#include "db/v2/sql/grammar_parser.h"

#include <cctype>

namespace v2 {

namespace {

// Takes an unsigned char so that the bytes of a UTF-8 letter compare as 0x80 and above instead of
// as negative numbers.
bool IsNameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// The 2.8 tokens for 0x1F are the integer 0 and the name x1F; this recognises the second one. A
// lone x fails, as at least one digit must follow.
bool IsHexName(const std::string& text)
{
    if (text.size() < 2 || (text[0] != 'x' && text[0] != 'X'))
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (!isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Symbol operators only. Keyword operators such as AND or LIKE have the token type Keyword and
// give false.
bool IsBinaryOperator(TokenType type)
{
    switch (type) {
    case TokenType::Star:
    case TokenType::Plus:
    case TokenType::Minus:
    case TokenType::Slash:
    case TokenType::Percent:
    case TokenType::BitAnd:
    case TokenType::BitOr:
    case TokenType::Concat:
    case TokenType::ShiftLeft:
    case TokenType::ShiftRight:
    case TokenType::Less:
    case TokenType::LessEqual:
    case TokenType::Greater:
    case TokenType::GreaterEqual:
    case TokenType::Equal:
    case TokenType::NotEqual:
        return true;
    default:
        return false;
    }
}

} // namespace

// Judges by the token where the parse stopped, at(0), and by its neighbours, without moving the
// parser. The first test that matches wins, so a new test must stand before any broader one that
// would also take its token. An empty result means that no known construct was found.
std::string Parser::NameConstruct() const
{
    static const Token kNone;
    // Signed, so that looking back past the first token gives a negative index, which at() answers
    // with the blank token; an unsigned index would wrap around.
    const long pos = long(m_pos);
    auto at = [&](long relative) -> const Token& {
        const long index = pos + relative;
        if (index < 0)
            return kNone;
        return index < long(m_tokens.size()) ? m_tokens[size_t(index)] : m_end;
    };
    auto is = [&](long relative, Keyword keyword) {
        return at(relative).type == TokenType::Keyword && at(relative).keyword == keyword;
    };
    // Words that are no keywords of the 2.8 grammar, such as EXISTS or WITHOUT, arrive as plain
    // identifiers and have to be compared by text; is() serves the real keywords.
    auto word = [&](long relative, const char* text) {
        return at(relative).type == TokenType::Id && SameName(Text(at(relative)), text);
    };
    auto adjacent = [&](long first) {  // no space between this token and the next
        return at(first).offset + at(first).length == at(first + 1).offset;
    };
    const Token& token = at(0);
    const bool atEnd = m_pos >= m_tokens.size();

    if (token.type == TokenType::Illegal) {
        const std::string text = Text(token);
        if (text == "`")
            return "Backtick quotes";
        const size_t next = token.offset + 1;
        const bool startsName = next < m_sql.size() && IsNameByte(m_sql[next]);
        // The sign counts as a parameter only where a name starts right after it and none ends
        // right before it: :id matches, while the $ in a$b does not.
        const bool afterName = token.offset > 0 && IsNameByte(m_sql[token.offset - 1]);
        if ((text == ":" || text == "@" || text == "$") && startsName && !afterName)
            return "Named parameters";
        return "";
    }
    if (atEnd)
        return "";
    // The grammar takes the first word in the name's place as the name. In CREATE TABLE IF NOT
    // EXISTS t that is IF, and the parse stops at NOT; in CREATE TABLE main.t it is main, and the
    // parse stops at the dot.
    const bool afterName = m_namePos > 0 && m_pos == m_namePos + 1;

    // Forms that stand around the object's name.
    if ((is(0, Keyword::Not) || word(0, "EXISTS")) && word(-1, "IF") && afterName)
        return is(0, Keyword::Not) ? "IF NOT EXISTS" : "IF EXISTS";
    if (word(0, "VIRTUAL") && is(-1, Keyword::Create))
        return "Virtual tables";
    if (token.type == TokenType::Dot && afterName)
        return "Database names before the name of a new object";
    if (token.type == TokenType::LeftParen && m_kind == StatementKind::View && afterName)
        return "Column lists on views";

    // Table definitions.
    if (word(0, "AUTOINCREMENT"))
        return "AUTOINCREMENT";
    if (word(0, "WITHOUT") && at(-1).type == TokenType::RightParen)
        return "WITHOUT ROWID";
    if (word(0, "STRICT") && (at(-1).type == TokenType::RightParen || at(-1).type == TokenType::Comma))
        return "STRICT";
    // Has to come before the CAST test below, which would walk back from this AS to the
    // parenthesis of the table definition and return an empty text.
    if (is(0, Keyword::As) && at(1).type == TokenType::LeftParen && m_kind == StatementKind::Table)
        return "Generated columns";
    // Covers DEFAULT (1+2), and DEFAULT -(1), where a sign stands between the keyword and the
    // parenthesis.
    if (token.type == TokenType::LeftParen
        && (is(-1, Keyword::Default)
            || ((at(-1).type == TokenType::Minus || at(-1).type == TokenType::Plus) && is(-2, Keyword::Default))))
        return "DEFAULT with an expression";
    if (is(0, Keyword::Default) && is(1, Keyword::Values))
        return "DEFAULT VALUES";
    if (is(0, Keyword::Default) && is(-2, Keyword::Constraint))
        return "A constraint name before DEFAULT";
    if (token.type == TokenType::String && is(-1, Keyword::Collate))
        return "COLLATE with a quoted name";
    if (word(0, "NO") && word(1, "ACTION"))
        return "NO ACTION";
    if (is(0, Keyword::Collate)) {
        if (m_place == Place::IndexColumns)
            return "COLLATE on index columns";
        if (m_place == Place::KeyColumns)
            return "COLLATE on key columns";
        return "COLLATE in an expression";
    }
    // For an index on (a+b) the parse stops at the plus; for one on (lower(a)) it stops at the
    // parenthesis after lower, which was read as a column name.
    if (m_place == Place::IndexColumns && (token.type == TokenType::LeftParen || IsBinaryOperator(token.type)))
        return "Expression indexes";
    if (is(0, Keyword::Where) && m_kind == StatementKind::Index)
        return "Partial indexes";

    // Queries and expressions.
    if (word(0, "WITH"))
        return "WITH";
    if (is(0, Keyword::Values))
        return "VALUES as a query";
    // EXISTS is read as a function name, and since SELECT cannot start an argument, the parse
    // stops there with the parenthesis and the name just behind it.
    if (is(0, Keyword::Select) && at(-1).type == TokenType::LeftParen && word(-2, "EXISTS"))
        return "EXISTS";
    // Walks back to the parenthesis that encloses AS, skipping closed pairs. In CAST(f(a) AS INT)
    // the pair after f raises depth to 1 and lowers it to 0, so the next opening parenthesis is
    // the one after CAST.
    if (is(0, Keyword::As)) {
        long depth = 0;
        for (long back = -1; pos + back >= 0; --back) {
            const TokenType type = at(back).type;
            if (type == TokenType::RightParen)
                ++depth;
            else if (type == TokenType::LeftParen && depth-- == 0)
                return word(back - 1, "CAST") ? "CAST" : "";
        }
    }
    if (word(0, "ESCAPE"))
        return "ESCAPE";
    if (word(0, "REGEXP"))
        return "REGEXP";
    if (is(0, Keyword::Match))
        return "MATCH as an operator";
    // ParseExpr accepts only NULL after IS or IS NOT, so whatever stands here is a value that was
    // refused; the last return takes all that the two tests before it leave.
    if (is(-1, Keyword::Is) || (is(-1, Keyword::Not) && is(-2, Keyword::Is))) {
        if (is(0, Keyword::Distinct))
            return "IS DISTINCT FROM";
        if (word(0, "TRUE") || word(0, "FALSE"))
            return "IS TRUE and IS FALSE";
        return "IS with a value other than NULL";
    }
    if ((is(0, Keyword::Distinct) || is(0, Keyword::All)) && at(-1).type == TokenType::LeftParen && IsId(at(-2)))
        return "DISTINCT in a function call";
    // Looks one token back because OVER or WINDOW can itself pass as an alias without AS, as in
    // sum(a) OVER (...), where the parse stops only at the parenthesis.
    if (word(-1, "OVER") || word(-1, "WINDOW"))
        return "Window functions";
    if (token.type == TokenType::LeftParen && word(-1, "FILTER"))
        return "FILTER";
    if (word(0, "NULLS"))
        return "NULLS FIRST and NULLS LAST";
    // The minus has already been taken as subtraction when the parse stops at > or >>. The two
    // must touch, since a - > b is no arrow.
    if ((token.type == TokenType::Greater || token.type == TokenType::ShiftRight) && at(-1).type == TokenType::Minus
        && adjacent(-1))
        return "The -> and ->> operators";
    if (is(0, Keyword::By) && word(-1, "INDEXED"))
        return "INDEXED BY";
    if (is(0, Keyword::Not) && word(1, "INDEXED"))
        return "NOT INDEXED";
    // Looks back a few tokens over what a LIMIT clause may hold. With LIMIT 5 OFFSET n the parse
    // stops at n, and the scan passes OFFSET and 5 before it meets LIMIT.
    for (long back = -1; back >= -4 && token.type != TokenType::Keyword; --back) {
        // LIMIT and OFFSET take signed integer literals only.
        if (is(back, Keyword::Limit))
            return "LIMIT with an expression";
        const TokenType type = at(back).type;
        if (type != TokenType::Integer && type != TokenType::Plus && type != TokenType::Minus
            && type != TokenType::Comma && !is(back, Keyword::Offset))
            break;
    }
    if (token.type == TokenType::String && word(-1, "X") && adjacent(-1))
        return "Blob literals";
    // The first half is for 5. and the second for .5, in which the point and the digits come as
    // separate tokens.
    if (token.type == TokenType::Dot
        && ((at(-1).type == TokenType::Integer && adjacent(-1)) || (at(1).type == TokenType::Integer && adjacent(0))))
        return "Numbers without a digit on both sides of the point";
    if (token.type == TokenType::Integer && at(-1).type == TokenType::Variable && adjacent(-1))
        return "Numbered parameters";
    // The hexadecimal part is either the stopping token or the one before it: in SELECT 0x1F + 1
    // the name x1F passes as an alias of 0, and the parse stops at the plus.
    if ((IsHexName(Text(token)) && Text(at(-1)) == "0" && adjacent(-1))
        || (IsHexName(Text(at(-1))) && Text(at(-2)) == "0" && adjacent(-2)))
        return "Hexadecimal integers";
    if (word(0, "RETURNING"))
        return "RETURNING";

    if (m_place == Place::TriggerStep) {
        // The statement of the body that the parse stopped in.
        Keyword step = Keyword::None;
        for (long back = -1; pos + back >= 0; --back) {
            if (at(back).type == TokenType::Semicolon || is(back, Keyword::Begin)) {
                step = at(back + 1).keyword;
                break;
            }
        }
        if (is(0, Keyword::On) && is(1, Keyword::Conflict))
            return "Upserts (ON CONFLICT DO)";
        // The comma after the first row of VALUES (1,2),(3,4) stops the parse. The scan starts on
        // that row's closing parenthesis, so depth is back at 0 on its opening one, which VALUES
        // must precede.
        if (token.type == TokenType::Comma && at(-1).type == TokenType::RightParen) {
            long depth = 0;
            for (long back = -1; pos + back >= 0; --back) {
                const TokenType type = at(back).type;
                if (type == TokenType::RightParen)
                    ++depth;
                else if (type == TokenType::LeftParen && --depth == 0)
                    return is(back - 1, Keyword::Values) ? "Several VALUES rows" : "";
            }
        }
        if (token.type == TokenType::LeftParen && is(-1, Keyword::Set))
            return "Column lists in SET";
        if (step == Keyword::Update && is(0, Keyword::From))
            return "UPDATE ... FROM";
        if ((step == Keyword::Update || step == Keyword::Delete) && (is(0, Keyword::Order) || is(0, Keyword::Limit)))
            return "ORDER BY and LIMIT on UPDATE and DELETE";
        // The database name is at -1, so INTO, UPDATE or FROM is at -2; in UPDATE OR IGNORE main.t
        // the word IGNORE lies between, which puts OR at -3.
        if (token.type == TokenType::Dot
            && (is(-2, Keyword::Into) || is(-2, Keyword::Update) || is(-2, Keyword::From) || is(-3, Keyword::Or)))
            return "Database names on the tables of trigger statements";
    }
    return "";
}

} // namespace v2
