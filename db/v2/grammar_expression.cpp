// SELECT and the expression language of the recogniser.
//
// Operator precedence only shapes the tree, which a recogniser does not build; it
// matters for acceptance in one place, BETWEEN, whose middle operand cannot take
// AND or OR. The levels are the engine's, lowest first: OR, AND, prefix NOT, the
// equality group (with IS, LIKE, GLOB, BETWEEN, IN and the NULL tests), comparisons,
// bit operators, + -, * / %, ||, prefix - + ~.
#include "db/v2/grammar_parser.h"

namespace v2 {

namespace {

// Level 3, one below, belongs to prefix NOT and to no binary operator, so kEqualityLevel - 1 as a
// minimum means everything except AND and OR.
constexpr int kEqualityLevel = 4;
// Above every binary level, the highest being 9, so an operand parsed with this minimum takes no
// binary operator.
constexpr int kUnaryLevel = 10;
// Far deeper than any real schema; it keeps a hostile text from exhausting the stack.
constexpr int kMaxDepth = 400;

// Gives 0 for a token that cannot continue an expression, which is how ParseExpr knows where to
// stop.
int BinaryLevel(const Token& token)
{
    switch (token.type) {
    case TokenType::Equal:
    case TokenType::NotEqual:
        return kEqualityLevel;
    case TokenType::Less:
    case TokenType::LessEqual:
    case TokenType::Greater:
    case TokenType::GreaterEqual:
        return 5;
    case TokenType::BitAnd:
    case TokenType::BitOr:
    case TokenType::ShiftLeft:
    case TokenType::ShiftRight:
        return 6;
    case TokenType::Plus:
    case TokenType::Minus:
        return 7;
    case TokenType::Star:
    case TokenType::Slash:
    case TokenType::Percent:
        return 8;
    case TokenType::Concat:
        return 9;
    case TokenType::Keyword:
        switch (token.keyword) {
        case Keyword::Or:
            return 1;
        case Keyword::And:
            return 2;
        case Keyword::Is:
        // ISNULL and NOTNULL take no right operand but are listed so that the operator loop picks
        // them up. NOT at this place begins NOT NULL, NOT LIKE and the like.
        case Keyword::Isnull:
        case Keyword::Notnull:
        case Keyword::Not:
        case Keyword::Like:
        case Keyword::Glob:
        case Keyword::Between:
        case Keyword::In:
            return kEqualityLevel;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

bool IsJoinWord(const Token& token)
{
    return token.type == TokenType::Keyword && ClassOf(token.keyword) == KeywordClass::Join;
}

} // namespace

// Every recursion of the grammar passes through an expression or a FROM list.
class Parser::DepthScope {
public:
    // The count lives in the parser, so nested expressions and FROM lists add up together. The
    // destructor lowers it on every way out, including refusals.
    explicit DepthScope(Parser& parser) : m_parser(parser) { ++parser.m_depth; }
    ~DepthScope() { --m_parser.m_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
    // A depth of 400 is still accepted, 401 is not.
    bool TooDeep() const { return m_parser.m_depth > kMaxDepth; }

private:
    Parser& m_parser;
};

// ---- SELECT ----

bool Parser::ParseSelect()
{
    // Depth 0 means the outermost SELECT: an inner one is reached only through an expression or a
    // FROM list, and both have raised the depth by then.
    const bool noteSources = m_asNew && m_kind == StatementKind::View && m_depth == 0;
    for (;;) {
        if (noteSources) {
            // Each part of a compound starts afresh, so after a UNION b the list describes b
            // alone.
            m_from.clear();
            m_fromDepth = 1;  // the FROM list directly in this part
        }
        if (!ParseSimpleSelect())
            return false;
        // ALL may follow only UNION. After any of the three words the loop insists on another
        // SELECT.
        if (Accept(Keyword::Union))
            Accept(Keyword::All);
        else if (!Accept(Keyword::Intersect) && !Accept(Keyword::Except))
            return true;
    }
}

bool Parser::ParseSimpleSelect()
{
    if (!Expect(Keyword::Select))
        return false;
    if (!Accept(Keyword::Distinct))
        Accept(Keyword::All);
    do {
        if (!ParseResultColumn())
            return false;
    } while (Accept(TokenType::Comma));
    if (Accept(Keyword::From) && !ParseFromList())
        return false;
    if (Accept(Keyword::Where) && !ParseExpr())
        return false;
    // ParseExprList allows empty items, so GROUP BY is laxer here than ORDER BY, which needs an
    // expression for each item.
    if (Accept(Keyword::Group) && !(Expect(Keyword::By) && ParseExprList()))
        return false;
    if (Accept(Keyword::Having) && !ParseExpr())
        return false;
    // ORDER BY and LIMIT are read within each part, so SELECT a FROM t ORDER BY a UNION SELECT b
    // FROM u is accepted.
    if (Accept(Keyword::Order)) {
        if (!Expect(Keyword::By))
            return false;
        do {
            if (!ParseExpr() || (Accept(Keyword::Collate) && !ExpectId()))
                return false;
            if (!Accept(Keyword::Asc))
                Accept(Keyword::Desc);
        } while (Accept(TokenType::Comma));
    }
    return !AtKeyword(Keyword::Limit) || ParseLimit();
}

bool Parser::ParseResultColumn()
{
    if (Accept(TokenType::Star))
        return true;
    // Needs the look ahead of two tokens: as an expression, t.* would fail at the star, where a
    // name has to follow the dot.
    if (IsName(Peek()) && At(TokenType::Dot, 1) && At(TokenType::Star, 2)) {
        m_pos += 3;
        return true;
    }
    return ParseExpr() && ParseAlias();
}

bool Parser::ParseAlias()
{
    if (Accept(Keyword::As))
        return ExpectName();
    // Without AS the alias is optional, so a token that does not fit is left for the caller and is
    // no error.
    if (IsWord(Peek()))
        ++m_pos;
    return true;
}

bool Parser::ParseFromList()
{
    const DepthScope depth(*this);
    if (depth.TooDeep())
        return Refuse("nested too deeply");
    bool more = true;
    // Items and joins alternate. ParseJoin clears more when no further item follows, while a false
    // result means an error.
    while (more) {
        if (!ParseFromItem() || !ParseJoin(more))
            return false;
    }
    return true;
}

bool Parser::ParseFromItem()
{
    FromItem item;
    // In FROM a, (b, c) of an outermost SELECT, a and the parenthesis are at depth 1 and are
    // noted; b and c are at depth 2 and are not.
    const bool noted = m_depth == m_fromDepth;
    if (Accept(TokenType::LeftParen)) {
        const bool inner = AtKeyword(Keyword::Select) ? ParseSelect() : ParseFromList();
        if (!inner || !Expect(TokenType::RightParen))
            return false;
    } else {
        std::string qualified;
        if (!ExpectTableName(&item.table, &qualified))
            return false;
        item.isTable = true;
        // Cuts off the table name and the dot: for main.t1 that is 7 - 2 - 1 = 4 characters, main.
        if (qualified != item.table)
            item.database = qualified.substr(0, qualified.size() - item.table.size() - 1);
    }
    if (!ParseAlias())
        return false;
    // ON and USING belong to the join before the item; after the first item the
    // engine takes them and throws them away.
    item.on = Accept(Keyword::On);
    if (item.on && !ParseExpr())
        return false;
    // An item may have both ON and USING, but only in this order.
    if (Accept(Keyword::Using) && !ParseKeyList(item.usingColumns, m_place))
        return false;
    if (noted)
        m_from.push_back(item);
    return true;
}

bool Parser::ParseJoin(bool& more)
{
    more = true;
    if (Accept(TokenType::Comma) || Accept(Keyword::Join))
        return true;
    if (!IsJoinWord(Peek())) {
        more = false;
        return true;
    }
    // One join word, then up to two more names, then JOIN.
    std::vector<std::string> words{Text(Peek())};
    ++m_pos;
    // NATURAL LEFT OUTER fills all three places. Only the first word has been checked so far; the
    // others may be any names until the loop below judges them.
    while (words.size() < 3 && !AtKeyword(Keyword::Join)) {
        if (!IsName(Peek()))
            return SyntaxError();
        words.push_back(Text(Peek()));
        ++m_pos;
    }
    if (!Expect(Keyword::Join))
        return false;

    // The engine checks the words while it parses, so also when it opens a file.
    bool known = true, left = false, right = false, outer = false, inner = false;
    for (const std::string& word : words) {
        if (SameName(word, "NATURAL"))
            continue;
        if (SameName(word, "LEFT"))
            left = true;
        else if (SameName(word, "RIGHT"))
            right = true;
        else if (SameName(word, "FULL"))
            left = right = outer = true;
        else if (SameName(word, "OUTER"))
            outer = true;
        else if (SameName(word, "INNER") || SameName(word, "CROSS"))
            inner = true;
        else
            known = false;
    }
    // Comes before the test for RIGHT, so INNER RIGHT JOIN is reported as an unknown type and not
    // as an unsupported RIGHT join.
    if (!known || (inner && (outer || left || right))) {
        std::string kind;
        for (const std::string& word : words)
            kind += (kind.empty() ? "" : " ") + word;
        return Refuse("unknown or unsupported join type: " + kind);
    }
    if (right)
        return RefuseConstruct("RIGHT and FULL joins", "RIGHT and FULL OUTER JOINs are not currently supported");
    return true;
}

bool Parser::ParseLimit()
{
    if (!Expect(Keyword::Limit) || !ParseSignedInteger())
        return false;
    // Only the syntax counts here, so LIMIT 10 OFFSET 5 and LIMIT 10, 5 take the same path.
    if (Accept(Keyword::Offset) || Accept(TokenType::Comma))
        return ParseSignedInteger();
    return true;
}

bool Parser::ParseSignedInteger()
{
    // Takes one sign at most: + - 5 fails at the second sign.
    if (!Accept(TokenType::Plus))
        Accept(TokenType::Minus);
    return Expect(TokenType::Integer);
}

// ---- Expressions ----

bool Parser::StartsExpr(const Token& token) const
{
    // ParseExprList uses this to tell an empty item from an expression. An expression whose first
    // token were missing here would count as empty, and the caller would then stop at the unread
    // token.
    switch (token.type) {
    case TokenType::Integer:
    case TokenType::Float:
    case TokenType::String:
    case TokenType::Variable:
    case TokenType::LeftParen:
    case TokenType::Minus:
    case TokenType::Plus:
    case TokenType::Tilde:
    case TokenType::Id:
        return true;
    case TokenType::Keyword:
        return token.keyword == Keyword::Not || token.keyword == Keyword::Null || token.keyword == Keyword::Case
            || IsId(token) || IsJoinWord(token);
    default:
        return false;
    }
}

// Reads an operand and then each operator of at least minLevel, whose right side is parsed one
// level higher. In a + b * c the right side of + starts at 8 and takes the *, which is 8. In a * b
// + c the right side of * starts at 9, leaves the +, which is 7, and this loop takes it.
bool Parser::ParseExpr(int minLevel)
{
    const DepthScope depth(*this);
    if (depth.TooDeep())
        return Refuse("nested too deeply");
    if (!ParseOperand())
        return false;
    for (;;) {
        const Token op = Peek();
        const int level = BinaryLevel(op);
        // The operator stays unread, so an outer call with a lower minimum can take it.
        if (level == 0 || level < minLevel)
            return true;
        ++m_pos;
        bool parsed = true;
        // Symbols, and the keywords AND and OR, all have a plain right operand. The keywords of
        // the equality group each have their own form.
        if (level != kEqualityLevel || op.type != TokenType::Keyword) {
            parsed = ParseExpr(level + 1);
        } else {
            Keyword keyword = op.keyword;
            if (keyword == Keyword::Not) {
                // NOT NULL, NOT LIKE, NOT GLOB, NOT BETWEEN, NOT IN.
                if (Accept(Keyword::Null))
                    continue;
                // Read before it is known to be a keyword; the test that follows refuses every
                // token but the four allowed.
                keyword = Peek().keyword;
                if (!(AtKeyword(Keyword::Like) || AtKeyword(Keyword::Glob) || AtKeyword(Keyword::Between)
                      || AtKeyword(Keyword::In)))
                    return SyntaxError();
                ++m_pos;
            }
            switch (keyword) {
            case Keyword::Is:
                // Only IS NULL and IS NOT NULL exist in this grammar, so a IS 5 is refused at the
                // 5.
                Accept(Keyword::Not);
                parsed = Expect(Keyword::Null);
                break;
            case Keyword::Like:
            case Keyword::Glob:
                // The pattern takes operators above the equality group: a LIKE b || c matches
                // against b || c, while in a LIKE b = c the = is left to the loop.
                parsed = ParseExpr(kEqualityLevel + 1);
                break;
            // In x BETWEEN 1 AND 5 AND y the middle operand starts at 3 and stops at the first
            // AND, which is 2. The last operand starts at 5 and leaves the second AND to the loop
            // or an outer call.
            case Keyword::Between:
                // The middle operand stops at AND: the first AND is BETWEEN's.
                parsed = ParseExpr(kEqualityLevel - 1) && Expect(Keyword::And) && ParseExpr(kEqualityLevel + 1);
                break;
            case Keyword::In:
                parsed = ParseInTarget();
                break;
            default:  // ISNULL, NOTNULL
                break;
            }
        }
        if (!parsed)
            return false;
    }
}

bool Parser::ParseOperand()
{
    // The operand includes comparisons but stops before AND and OR: NOT a = 1 AND b negates a = 1
    // only.
    if (Accept(Keyword::Not))
        return ParseExpr(kEqualityLevel - 1);
    // A sign binds to the next operand alone, so in -a + b the + is left to the caller. Each sign
    // goes through ParseExpr again, so a long row of them counts towards the depth limit.
    if (Accept(TokenType::Minus) || Accept(TokenType::Plus) || Accept(TokenType::Tilde))
        return ParseExpr(kUnaryLevel);
    return ParsePrimary();
}

bool Parser::ParsePrimary()
{
    const Token& token = Peek();
    switch (token.type) {
    case TokenType::Integer:
    case TokenType::Float:
    case TokenType::Variable:
        ++m_pos;
        return true;
    case TokenType::LeftParen:
        ++m_pos;
        // A SELECT in parentheses is a subquery. After an ordinary expression a comma, as in (1,
        // 2), gets its own refusal instead of the complaint about a missing parenthesis.
        if (AtKeyword(Keyword::Select)) {
            if (!ParseSelect())
                return false;
        } else if (!ParseExpr()) {
            return false;
        } else if (At(TokenType::Comma)) {
            return RefuseConstruct("Row values", SyntaxMessage());
        }
        return Expect(TokenType::RightParen);
    case TokenType::Keyword:
        if (token.keyword == Keyword::Null) {
            ++m_pos;
            return true;
        }
        if (token.keyword == Keyword::Case)
            return ParseCase();
        if (token.keyword == Keyword::Raise)
            return ParseRaise();
        // Other keywords may still serve as names, which the test after the switch decides.
        break;
    default:
        break;
    }
    if (!IsName(token))
        return SyntaxError();
    if (At(TokenType::Dot, 1)) {
        // table.column or database.table.column, each part a name.
        m_pos += 2;
        return ExpectName() && (!Accept(TokenType::Dot) || ExpectName());
    }
    // A string counts as a name but not as an identifier, so a string before a parenthesis does
    // not begin a call.
    if (IsId(token) && At(TokenType::LeftParen, 1)) {
        m_pos += 2;
        if (Accept(TokenType::Star))
            return Expect(TokenType::RightParen);
        return ParseExprList() && Expect(TokenType::RightParen);
    }
    // A bare name is a column; a string alone is a text literal.
    ++m_pos;
    return true;
}

bool Parser::ParseInTarget()
{
    // The parenthesis may hold a subquery or a list, and the list may be empty, so a IN () is
    // accepted. Without a parenthesis a table name must follow.
    if (Accept(TokenType::LeftParen)) {
        const bool inner = AtKeyword(Keyword::Select) ? ParseSelect() : ParseExprList();
        return inner && Expect(TokenType::RightParen);
    }
    return ExpectTableName();
}

bool Parser::ParseCase()
{
    ++m_pos;
    // The operand after CASE is optional, but at least one WHEN is required: CASE x END is
    // refused.
    if (!AtKeyword(Keyword::When) && !ParseExpr())
        return false;
    if (!AtKeyword(Keyword::When))
        return SyntaxError();
    while (Accept(Keyword::When)) {
        if (!ParseExpr() || !Expect(Keyword::Then) || !ParseExpr())
            return false;
    }
    if (Accept(Keyword::Else) && !ParseExpr())
        return false;
    return Expect(Keyword::End);
}

bool Parser::ParseRaise()
{
    ++m_pos;
    if (!Expect(TokenType::LeftParen))
        return false;
    // IGNORE is the one form without a message; the other three need a comma and a name after
    // them.
    if (Accept(Keyword::Ignore))
        return Expect(TokenType::RightParen);
    if (!(Accept(Keyword::Rollback) || Accept(Keyword::Abort) || Accept(Keyword::Fail)))
        return SyntaxError();
    return Expect(TokenType::Comma) && ExpectName() && Expect(TokenType::RightParen);
}

bool Parser::ParseExprList()
{
    // Any item may be empty: f(), f(,), a IN (1,,2).
    do {
        // In f(,) neither the comma nor the closing parenthesis starts an expression, so both
        // items are skipped and the parenthesis is left for the caller.
        if (StartsExpr(Peek()) && !ParseExpr())
            return false;
    } while (Accept(TokenType::Comma));
    return true;
}

bool Parser::ParseValueList()
{
    // Unlike ParseExprList, this requires each item: 1,,2 fails at the second comma.
    do {
        if (!ParseExpr())
            return false;
    } while (Accept(TokenType::Comma));
    return true;
}

} // namespace v2
