// SELECT and the expression language of the recogniser.
//
// Operator precedence only shapes the tree, which a recogniser does not build; it
// matters for acceptance in one place, BETWEEN, whose middle operand cannot take
// AND or OR. The levels are the engine's, lowest first: OR, AND, prefix NOT, the
// equality group (with IS, LIKE, GLOB, BETWEEN, IN and the NULL tests), comparisons,
// bit operators, + -, * / %, ||, prefix - + ~.
#include "db/v2/sql/grammar_parser.h"

namespace v2 {

namespace {

// Levels 3 and 10 belong to the prefix operators, NOT and the signs, so BinaryLevel never returns
// them. 10 lies above every binary level, which keeps binary operators out of the operand of a
// sign.
constexpr int kEqualityLevel = 4;
constexpr int kUnaryLevel = 10;
// Far deeper than any real schema; it keeps a hostile text from exhausting the stack.
constexpr int kMaxDepth = 400;

// The binding strength of a token standing after an operand, higher binding tighter; 0 means that
// it does not continue the expression. NOT has a level because in this position it can begin NOT
// NULL, NOT LIKE and the like.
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
    // The count falls again on every way out, failed parses included. ParseSelect and
    // ParseFromItem also read m_depth to tell the outermost FROM list from inner ones, so adding
    // or moving a scope changes what they note. A copied scope would count down twice, hence the
    // deleted copies.
    explicit DepthScope(Parser& parser) : m_parser(parser) { ++parser.m_depth; }
    ~DepthScope() { --m_parser.m_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
    // Depth 400 still passes; 401 is refused.
    bool TooDeep() const { return m_parser.m_depth > kMaxDepth; }

private:
    Parser& m_parser;
};

// Takes the tree apart with a list instead of by recursion. A long chain such as a + b + c + ...
// is built by the loop in ParseExpr without adding to m_depth, so the tree can be far deeper than
// kMaxDepth and would otherwise need one nested destructor call per level.
Expr::~Expr()
{
    std::vector<ExprPtr> pending;
    for (ExprPtr& operand : operands)
        pending.push_back(std::move(operand));
    while (!pending.empty()) {
        const ExprPtr next = std::move(pending.back());
        pending.pop_back();
        // The operands are moved out before next is destroyed at the end of the round, so its own
        // destructor finds only empty pointers.
        if (next)
            for (ExprPtr& operand : next->operands)
                pending.push_back(std::move(operand));
    }
}

// ---- SELECT ----

ExprPtr Parser::NewExpr(ExprKind kind, const Token& first) const
{
    // start and end are offsets into the SQL text. The node covers just its first token until
    // EndAt widens it.
    ExprPtr expr(new Expr);
    expr->kind = kind;
    expr->start = first.offset;
    expr->end = first.offset + first.length;
    return expr;
}

void Parser::EndAt(Expr& expr) const
{
    // Ends the node at the token read last, so it must be called after the node's final token is
    // consumed and before anything further is read.
    if (m_pos > 0 && m_pos - 1 < m_tokens.size()) {
        const Token& last = m_tokens[m_pos - 1];
        expr.end = last.offset + last.length;
    }
}

bool Parser::ParseSelect(Select& select)
{
    // Only a view about to be created has its sources noted, and only in its outermost SELECT,
    // where no expression or FROM list is open yet.
    const bool noteSources = m_asNew && m_kind == StatementKind::View && m_depth == 0;
    for (;;) {
        // Clearing for each part leaves the sources of the last one: SELECT * FROM a UNION SELECT
        // * FROM b ends with b alone. ParseFromList raises m_depth to 1 for a part's own list,
        // while a list inside a subquery is deeper and does not match.
        if (noteSources) {
            m_from.clear();
            m_fromDepth = 1;  // the FROM list directly in this part
        }
        // Each part reads its own ORDER BY and LIMIT. There is one operator fewer than parts,
        // ops[i] standing between parts[i] and parts[i + 1].
        select.parts.emplace_back();
        if (!ParseSimpleSelect(select.parts.back()))
            return false;
        if (Accept(Keyword::Union))
            select.ops.push_back(Accept(Keyword::All) ? CompoundOp::UnionAll : CompoundOp::Union);
        else if (Accept(Keyword::Intersect))
            select.ops.push_back(CompoundOp::Intersect);
        else if (Accept(Keyword::Except))
            select.ops.push_back(CompoundOp::Except);
        else
            return true;
    }
}

bool Parser::ParseSimpleSelect(SimpleSelect& select)
{
    if (!Expect(Keyword::Select))
        return false;
    // ALL is the default, so it is read and leaves no mark.
    if (Accept(Keyword::Distinct))
        select.distinct = true;
    else
        Accept(Keyword::All);
    do {
        select.columns.emplace_back();
        if (!ParseResultColumn(select.columns.back()))
            return false;
    } while (Accept(TokenType::Comma));
    // Each optional clause follows this pattern: when its keyword is absent nothing is consumed
    // and parsing goes on, and only a clause that has begun can fail. The order of the tests is
    // the order in which the clauses must be written.
    if (Accept(Keyword::From) && !ParseFromList(select.from))
        return false;
    if (Accept(Keyword::Where) && !ParseExpr(select.where))
        return false;
    if (Accept(Keyword::Group)) {
        select.hasGroupBy = true;
        // An empty place in the list is let through, and this flag is dropped: GROUP BY a,,b is
        // read as two items.
        bool hadEmpty = false;
        if (!(Expect(Keyword::By) && ParseExprList(select.groupBy, hadEmpty)))
            return false;
    }
    if (Accept(Keyword::Having) && !ParseExpr(select.having))
        return false;
    if (Accept(Keyword::Order)) {
        if (!Expect(Keyword::By))
            return false;
        do {
            OrderTerm term;
            if (!ParseExpr(term.expr) || (Accept(Keyword::Collate) && !ExpectId(&term.collate)))
                return false;
            // ASC is consumed and desc keeps its default.
            if (!Accept(Keyword::Asc))
                term.desc = Accept(Keyword::Desc);
            select.orderBy.push_back(std::move(term));
        } while (Accept(TokenType::Comma));
    }
    return !AtKeyword(Keyword::Limit) || ParseLimit(select);
}

bool Parser::ParseResultColumn(ResultColumn& column)
{
    if (Accept(TokenType::Star)) {
        column.star = true;
        return true;
    }
    // Looks at all three tokens before consuming one, so that t.column reaches ParseExpr with the
    // position unchanged.
    if (IsName(Peek()) && At(TokenType::Dot, 1) && At(TokenType::Star, 2)) {
        column.star = true;
        column.starTable = Value(Peek());
        m_pos += 3;
        return true;
    }
    return ParseExpr(column.expr) && ParseAlias(column.alias, column.hasAlias);
}

bool Parser::ParseAlias(std::string& alias, bool& hasAlias)
{
    // After AS a name is required. Without AS, a token that is no word is left for the caller, and
    // having no alias is not an error.
    if (Accept(Keyword::As)) {
        hasAlias = true;
        return ExpectName(&alias);
    }
    if (IsWord(Peek())) {
        hasAlias = true;
        alias = Value(Peek());
        ++m_pos;
    }
    return true;
}

bool Parser::ParseFromList(std::vector<FromItem>& items)
{
    const DepthScope depth(*this);
    if (depth.TooDeep())
        return Refuse("parser stack overflow");
    // ParseJoin stores what it reads in next, so a join is kept with the item on its right: in a
    // LEFT JOIN b the Left belongs to b. The first item has the default join.
    bool more = true;
    FromItem next;
    while (more) {
        items.push_back(std::move(next));
        next = FromItem();
        if (!ParseFromItem(items.back()) || !ParseJoin(more, next))
            return false;
    }
    return true;
}

bool Parser::ParseFromItem(FromItem& item)
{
    FromNote note;
    // True for items directly in the list ParseSelect chose; items in parentheses or subqueries
    // stand at a greater depth.
    const bool noted = m_depth == m_fromDepth;
    if (Accept(TokenType::LeftParen)) {
        bool inner = false;
        if (AtKeyword(Keyword::Select)) {
            item.subquery.reset(new Select);
            // A count instead of a flag, because such subqueries nest. While it is above 0, tables
            // named at any depth inside are collected in m_subqueryTables, but only for a
            // statement about to be created.
            ++m_fromSubqueries;
            inner = ParseSelect(*item.subquery);
            --m_fromSubqueries;
        } else {
            // Parentheses without SELECT hold another FROM list, as in (a JOIN b).
            inner = ParseFromList(item.nested);
        }
        if (!inner || !Expect(TokenType::RightParen))
            return false;
    } else {
        std::string qualified;
        if (!ExpectTableName(&item.table, &qualified))
            return false;
        note.isTable = true;
        note.table = item.table;
        if (m_asNew && m_fromSubqueries > 0)
            m_subqueryTables.push_back(item.table);
        // The two differ when a database was written before the table. For main.t1 the lengths
        // give 7 - 2 - 1 = 4, which cuts out "main" without its dot.
        if (qualified != item.table)
            item.database = note.database = qualified.substr(0, qualified.size() - item.table.size() - 1);
    }
    if (!ParseAlias(item.alias, item.hasAlias))
        return false;
    // ON and USING belong to the join before the item; after the first item the
    // engine takes them and throws them away.
    note.on = Accept(Keyword::On);
    if (note.on && !ParseExpr(item.on))
        return false;
    // Tested after ON and independently of it, so an item may carry both, in that order.
    if (Accept(Keyword::Using)) {
        item.hasUsing = true;
        if (!ParseKeyList(item.usingColumns, m_place))
            return false;
    }
    note.usingColumns = item.usingColumns;
    if (noted)
        m_from.push_back(note);
    return true;
}

bool Parser::ParseJoin(bool& more, FromItem& next)
{
    // Reads what stands between two items. more stays true when a separator was found, and then
    // another item must follow; with no separator the list ends normally and the token is left for
    // the next clause.
    more = true;
    if (Accept(TokenType::Comma))
        return true;
    if (Accept(Keyword::Join)) {
        next.join = JoinKind::Inner;
        return true;
    }
    if (!IsJoinWord(Peek())) {
        more = false;
        return true;
    }
    // One join word, then up to two more names, then JOIN.
    std::vector<std::string> words{Text(Peek())};
    ++m_pos;
    // At most three words are taken, as in NATURAL LEFT OUTER JOIN; after the third, anything but
    // JOIN is refused below.
    while (words.size() < 3 && !AtKeyword(Keyword::Join)) {
        if (!IsName(Peek()))
            return SyntaxError();
        words.push_back(Text(Peek()));
        ++m_pos;
    }
    if (!Expect(Keyword::Join))
        return false;

    // The engine checks the words while it parses, so also when it opens a file.
    bool known = true, left = false, right = false, outer = false, inner = false, cross = false;
    // The words are gathered as flags, so their order does not matter. FULL also sets right, which
    // sends it to the refusal of RIGHT joins, and CROSS also sets inner, so CROSS LEFT JOIN is
    // refused like INNER LEFT JOIN.
    for (const std::string& word : words) {
        if (SameName(word, "NATURAL"))
            next.natural = true;
        else if (SameName(word, "LEFT"))
            left = true;
        else if (SameName(word, "RIGHT"))
            right = true;
        else if (SameName(word, "FULL"))
            left = right = outer = true;
        else if (SameName(word, "OUTER"))
            outer = true;
        else if (SameName(word, "INNER"))
            inner = true;
        else if (SameName(word, "CROSS"))
            inner = cross = true;
        else
            known = false;
    }
    if (!known || (inner && (outer || left || right))) {
        std::string kind;
        for (const std::string& word : words)
            kind += (kind.empty() ? "" : " ") + word;
        return Refuse("unknown or unsupported join type: " + kind);
    }
    if (right)
        return RefuseConstruct("RIGHT and FULL joins", "RIGHT and FULL OUTER JOINs are not currently supported");
    // OUTER alone is the engine's LEFT OUTER JOIN.
    next.join = left || outer ? JoinKind::Left : cross ? JoinKind::Cross : JoinKind::Inner;
    return true;
}

bool Parser::ParseLimit(SimpleSelect& select)
{
    // LIMIT 5 OFFSET 10 and LIMIT 10, 5 both end with limit "5" and offset "10".
    select.hasLimit = true;
    if (!Expect(Keyword::Limit) || !ParseSignedInteger(&select.limit))
        return false;
    if (Accept(Keyword::Offset))
        return ParseSignedInteger(&select.offset);
    if (Accept(TokenType::Comma)) {
        // LIMIT m, n: the first number is the offset.
        select.offset = select.limit;
        return ParseSignedInteger(&select.limit);
    }
    return true;
}

bool Parser::ParseSignedInteger(std::string* text)
{
    // The number stays text and is not converted, so its size is not checked here. A minus is kept
    // and a plus is dropped: -3 gives "-3", +3 gives "3". text is written only when an integer
    // does follow.
    std::string sign;
    if (Accept(TokenType::Minus))
        sign = "-";
    else
        Accept(TokenType::Plus);
    if (text && At(TokenType::Integer))
        *text = sign + Text(Peek());
    return Expect(TokenType::Integer);
}

// ---- Expressions ----

bool Parser::StartsExpr(const Token& token) const
{
    // Lets ParseExprList tell an empty place from an item. It has to agree with what ParseOperand
    // and ParsePrimary can begin with: a token missing here would be taken for an empty place, and
    // the list would then stop in front of it.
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

// Reads an operand, then takes operators for as long as they bind at least as tightly as minLevel,
// leaving looser ones to the caller. In a + b * c the right side of + is read from level 8 up and
// so takes in the *. After a failure expr may be empty or incomplete, because its tree moves into
// the new node.
bool Parser::ParseExpr(ExprPtr& expr, int minLevel)
{
    const DepthScope depth(*this);
    if (depth.TooDeep())
        return Refuse("parser stack overflow");
    if (!ParseOperand(expr))
        return false;
    for (;;) {
        const Token op = Peek();
        const int level = BinaryLevel(op);
        if (level == 0 || level < minLevel)
            return true;
        ++m_pos;
        ExprPtr node(new Expr);
        node->start = expr->start;
        // What has been read so far becomes the left operand of the new node, which then takes its
        // place in expr. Repeating this in the loop groups a - b - c as (a - b) - c.
        node->operands.push_back(std::move(expr));
        bool parsed = true;
        if (level != kEqualityLevel || op.type != TokenType::Keyword) {
            node->kind = ExprKind::Binary;
            node->op = op.type;
            node->keyword = op.keyword;
            node->operands.emplace_back();
            // One level higher, so that an operator of the same level ends the right side and
            // comes back to this loop.
            parsed = ParseExpr(node->operands.back(), level + 1);
        } else {
            Keyword keyword = op.keyword;
            if (keyword == Keyword::Not) {
                // NOT NULL, NOT LIKE, NOT GLOB, NOT BETWEEN, NOT IN.
                node->negated = true;
                // a NOT NULL is complete without a right operand, so the node is closed here and
                // the loop looks for the next operator.
                if (Accept(Keyword::Null)) {
                    node->kind = ExprKind::IsNull;
                    EndAt(*node);
                    expr = std::move(node);
                    continue;
                }
                // The switch below goes by the word after NOT; negated is already set, so both
                // forms share their cases.
                keyword = Peek().keyword;
                if (!(AtKeyword(Keyword::Like) || AtKeyword(Keyword::Glob) || AtKeyword(Keyword::Between)
                      || AtKeyword(Keyword::In)))
                    return SyntaxError();
                ++m_pos;
            }
            switch (keyword) {
            case Keyword::Is:
                node->kind = ExprKind::IsNull;
                // IS takes only NULL or NOT NULL, so a IS 5 is refused here.
                node->negated = Accept(Keyword::Not);
                parsed = Expect(Keyword::Null);
                break;
            case Keyword::Like:
            case Keyword::Glob:
                node->kind = keyword == Keyword::Like ? ExprKind::Like : ExprKind::Glob;
                node->operands.emplace_back();
                parsed = ParseExpr(node->operands.back(), kEqualityLevel + 1);
                break;
            case Keyword::Between:
                // The middle operand stops at AND: the first AND is BETWEEN's.
                node->kind = ExprKind::Between;
                // Operand 0 is the tested value; both bounds get their slots before either is
                // read.
                node->operands.emplace_back();
                node->operands.emplace_back();
                // In x BETWEEN 1 AND 5 AND y the lower bound is read from level 3, above AND at 2,
                // and stops at 1. The upper bound, read from level 5, stops at 5, and the second
                // AND goes to a loop that accepts its level.
                parsed = ParseExpr(node->operands[1], kEqualityLevel - 1) && Expect(Keyword::And)
                    && ParseExpr(node->operands[2], kEqualityLevel + 1);
                break;
            case Keyword::In:
                parsed = ParseInTarget(*node);
                break;
            case Keyword::Notnull:
                node->negated = true;
                node->kind = ExprKind::IsNull;
                break;
            default:  // ISNULL
                node->kind = ExprKind::IsNull;
                break;
            }
        }
        if (!parsed)
            return false;
        EndAt(*node);
        expr = std::move(node);
    }
}

bool Parser::ParseOperand(ExprPtr& expr)
{
    const Token first = Peek();
    if (Accept(Keyword::Not)) {
        expr = NewExpr(ExprKind::Unary, first);
        expr->keyword = Keyword::Not;
        expr->operands.emplace_back();
        // Level 3 lets the operand take in comparisons and equality but not AND: NOT a = b AND c
        // negates a = b.
        if (!ParseExpr(expr->operands.back(), kEqualityLevel - 1))
            return false;
        EndAt(*expr);
        return true;
    }
    if (Accept(TokenType::Minus) || Accept(TokenType::Plus) || Accept(TokenType::Tilde)) {
        expr = NewExpr(ExprKind::Unary, first);
        expr->op = first.type;
        expr->operands.emplace_back();
        // No binary operator reaches this level, so -a + b is read as (-a) + b.
        if (!ParseExpr(expr->operands.back(), kUnaryLevel))
            return false;
        EndAt(*expr);
        return true;
    }
    return ParsePrimary(expr);
}

bool Parser::ParsePrimary(ExprPtr& expr)
{
    // Reads one operand without operators around it. Literals, parentheses and the keywords with a
    // syntax of their own are settled in the switch; other tokens, including keywords that may
    // serve as names, fall through to the name forms below.
    const Token token = Peek();
    switch (token.type) {
    case TokenType::Integer:
    case TokenType::Float:
        expr = NewExpr(token.type == TokenType::Integer ? ExprKind::Integer : ExprKind::Float, token);
        // The number is kept as written and not converted, so a large one cannot overflow here.
        expr->text = Text(token);
        ++m_pos;
        return true;
    case TokenType::Variable:
        expr = NewExpr(ExprKind::Variable, token);
        ++m_pos;
        return true;
    case TokenType::LeftParen:
        ++m_pos;
        // A SELECT gets a Subquery node of its own. For a plain expression expr is the inner node
        // itself, widened to the parentheses, with no extra node around it.
        if (AtKeyword(Keyword::Select)) {
            expr = NewExpr(ExprKind::Subquery, token);
            expr->select.reset(new Select);
            if (!ParseSelect(*expr->select))
                return false;
        } else if (!ParseExpr(expr)) {
            return false;
        } else if (At(TokenType::Comma)) {
            // A comma after the first expression, as in (a, b), gets a message that names the
            // construct, where Expect would only report a syntax error.
            return RefuseConstruct("Row values", SyntaxMessage());
        }
        if (!Expect(TokenType::RightParen))
            return false;
        // The engine names a result column by its text, parentheses included.
        expr->start = token.offset;
        EndAt(*expr);
        return true;
    case TokenType::Keyword:
        if (token.keyword == Keyword::Null) {
            expr = NewExpr(ExprKind::Null, token);
            ++m_pos;
            return true;
        }
        if (token.keyword == Keyword::Case)
            return ParseCase(expr);
        if (token.keyword == Keyword::Raise)
            return ParseRaise(expr);
        break;
    default:
        break;
    }
    if (!IsName(token))
        return SyntaxError();
    if (At(TokenType::Dot, 1)) {
        // table.column or database.table.column, each part a name.
        expr = NewExpr(ExprKind::Column, token);
        m_pos += 2;
        std::string second, third;
        if (!ExpectName(&second))
            return false;
        // Whether the first name is a table or a database is known only once a second dot has been
        // looked for, so both wait until here: a.b is table a, column b; a.b.c is database a,
        // table b, column c.
        if (Accept(TokenType::Dot)) {
            if (!ExpectName(&third))
                return false;
            expr->database = Value(token);
            expr->table = second;
            expr->text = third;
        } else {
            expr->table = Value(token);
            expr->text = second;
        }
        EndAt(*expr);
        return true;
    }
    if (IsId(token) && At(TokenType::LeftParen, 1)) {
        expr = NewExpr(ExprKind::Call, token);
        expr->text = Value(token);
        m_pos += 2;
        // f(*) sets star and leaves operands empty; otherwise emptyArgument tells whether a place
        // between commas was left blank.
        if (Accept(TokenType::Star)) {
            expr->star = true;
        } else if (!ParseExprList(expr->operands, expr->emptyArgument)) {
            return false;
        }
        if (!Expect(TokenType::RightParen))
            return false;
        EndAt(*expr);
        return true;
    }
    // A bare name is a column; a string alone is a text literal, or a column when
    // it is in double quotes and names one.
    ++m_pos;
    if (token.type == TokenType::String) {
        expr = NewExpr(ExprKind::String, token);
        expr->quotedName = m_sql[token.offset] == '"';
    } else {
        expr = NewExpr(ExprKind::Column, token);
    }
    expr->text = Value(token);
    return true;
}

bool Parser::ParseInTarget(Expr& in)
{
    // Three forms are taken: a SELECT in parentheses, a list in parentheses, or a table name
    // without them. ParseExpr has already put the tested value in operands[0], so the values of a
    // list begin at operands[1].
    if (Accept(TokenType::LeftParen)) {
        if (AtKeyword(Keyword::Select)) {
            in.kind = ExprKind::InSelect;
            in.select.reset(new Select);
            if (!ParseSelect(*in.select))
                return false;
        } else {
            in.kind = ExprKind::InList;
            // Dropped on purpose of form: with the tested value already in operands,
            // ParseExprList's comparison of sizes does not describe the list alone.
            bool hadEmpty = false;
            if (!ParseExprList(in.operands, hadEmpty))
                return false;
        }
        return Expect(TokenType::RightParen);
    }
    in.kind = ExprKind::InTable;
    std::string qualified;
    if (!ExpectTableName(&in.table, &qualified))
        return false;
    if (qualified != in.table)
        in.database = qualified.substr(0, qualified.size() - in.table.size() - 1);
    return true;
}

bool Parser::ParseCase(ExprPtr& expr)
{
    expr = NewExpr(ExprKind::Case, Peek());
    ++m_pos;
    // The operands lie in one row: the base if hasBase, then a WHEN and THEN pair for each branch,
    // then the ELSE value if hasElse. CASE x WHEN 1 THEN 2 ELSE 3 END gives x, 1, 2, 3. The two
    // flags are needed to read the row, since a base and an ELSE each add one operand.
    if (!AtKeyword(Keyword::When)) {
        expr->hasBase = true;
        expr->operands.emplace_back();
        if (!ParseExpr(expr->operands.back()))
            return false;
    }
    // At least one WHEN is required, so CASE x END stops here.
    if (!AtKeyword(Keyword::When))
        return SyntaxError();
    while (Accept(Keyword::When)) {
        expr->operands.emplace_back();
        if (!ParseExpr(expr->operands.back()) || !Expect(Keyword::Then))
            return false;
        expr->operands.emplace_back();
        if (!ParseExpr(expr->operands.back()))
            return false;
    }
    if (Accept(Keyword::Else)) {
        expr->hasElse = true;
        expr->operands.emplace_back();
        if (!ParseExpr(expr->operands.back()))
            return false;
    }
    if (!Expect(Keyword::End))
        return false;
    EndAt(*expr);
    return true;
}

bool Parser::ParseRaise(ExprPtr& expr)
{
    expr = NewExpr(ExprKind::Raise, Peek());
    ++m_pos;
    if (!Expect(TokenType::LeftParen))
        return false;
    if (Accept(Keyword::Ignore)) {
        expr->text = "IGNORE";
    } else {
        // The keyword is remembered before Accept moves past it. These three kinds need a comma
        // and a message, as in RAISE(ABORT, 'no'), while IGNORE takes neither.
        const Keyword kind = Peek().keyword;
        if (!(Accept(Keyword::Rollback) || Accept(Keyword::Abort) || Accept(Keyword::Fail)))
            return SyntaxError();
        expr->text = kind == Keyword::Rollback ? "ROLLBACK" : kind == Keyword::Abort ? "ABORT" : "FAIL";
        if (!Expect(TokenType::Comma) || !ExpectName(&expr->message))
            return false;
    }
    if (!Expect(TokenType::RightParen))
        return false;
    EndAt(*expr);
    return true;
}

bool Parser::ParseExprList(std::vector<ExprPtr>& items, bool& hadEmpty)
{
    // Any item may be empty: f(), f(,), a IN (1,,2).
    size_t count = 0;
    do {
        // count is the number of places and items holds only the filled ones: (1,,2) has 3 places
        // and 2 items, so hadEmpty is true. The comparison relies on items being empty on entry.
        ++count;
        if (StartsExpr(Peek())) {
            items.emplace_back();
            if (!ParseExpr(items.back()))
                return false;
        }
    } while (Accept(TokenType::Comma));
    // f() has no items at all; f(,) has two empty ones.
    hadEmpty = items.size() != count && !(count == 1 && items.empty());
    return true;
}

// Unlike ParseExprList, this calls ParseExpr for every place, so an empty list or an empty place
// is refused.
bool Parser::ParseValueList(std::vector<ExprPtr>& items)
{
    do {
        items.emplace_back();
        if (!ParseExpr(items.back()))
            return false;
    } while (Accept(TokenType::Comma));
    return true;
}

} // namespace v2
