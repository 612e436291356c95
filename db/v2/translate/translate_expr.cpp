// Expressions: each 2.8 operator and function becomes SQL whose value is the 2.8
// engine's, with the type the engine gives it when it compiles the statement.
#include "db/v2/translate/translate_internal.h"

#include <algorithm>
#include <cstring>

#include "db/v2/sql/sql_query.h"

namespace v2 {

// Turns a parsed 2.8 expression into SQL text for the working copy, plus a Value that records its
// type, the classes of values it can yield at run time and the aggregate it calls. Expression
// dispatches on the kind of expression and recurses through the method for that kind; Condition
// wraps it where a truth value is wanted. Operands are translated before their parent, because the
// parent picks its collation, function or text conversion from their Values. Names are resolved in
// Column along the chain of scopes. Errors raised here go through Fail, and a Value is of no use
// after a false return.
const char kNumericCollation[] = "v2_numeric";
const char kRecordCollation[] = "v2_record";

namespace {

// An integer literal the engine holds as a 32-bit integer, spelled as SQLite 3
// writes that integer: it can stand as an SQLite 3 integer literal.
bool IsPlainInteger(const std::string& digits)
{
    // A leading zero is refused because SQLite 3 would read 007 as 7 and lose the spelling; "0"
    // itself passes.
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1))
        return false;
    // Up to nine digits fit in 32 bits. With ten on both sides, string order is number order:
    // "2147483647" passes and "2147483648" does not.
    return digits.size() < 10 || digits <= "2147483647";
}

// Column asks this only after the source's own columns failed to match, so a real column with such
// a name wins over the row number.
bool IsRowidName(const std::string& name)
{
    return SameName(name, "rowid") || SameName(name, "oid") || SameName(name, "_rowid_");
}

// Each run of blanks becomes one space, so "a  +\n b" comes out as "a + b".
std::string Squeezed(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (space) {
            if (!blank)
                out += ' ';
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    return out;
}

// The aggregate an expression calls: the first of its parts' ones.
const std::string& FirstOf(const std::string& a, const std::string& b)
{
    // Only one name is needed: it says that an aggregate is present and which one an error message
    // should mention.
    return a.empty() ? b : a;
}

// For SQL that is already a truth value: the boolean flag is what lets Condition use it without
// v2_truth() around it.
Value Boolean(const std::string& sql)
{
    Value value;
    value.sql = sql;
    value.type = ValueType::Numeric;
    value.classes = kIntegerClass;
    value.boolean = true;
    return value;
}

// A function of the 2.8 engine: its argument counts, what the working copy calls,
// and the type and run-time values of its result.
struct FunctionRule {
    const char* name;
    int minArgs, maxArgs;   // maxArgs -1: any number
    // Empty for typeof, which is settled during translation and calls nothing. Call adds "_agg" to
    // the names of min and max when they are aggregates.
    const char* sqlName;
    // A starting point only: Call replaces it for FirstArgumentType, and for CoalesceLike when an
    // argument is numeric.
    ValueType type;
    // Independent of type: abs compares as a number, yet its result is marked as text, so AsText
    // leaves it unwrapped.
    unsigned classes;
    // Decides how Call passes the arguments and settles the result's type; Plain passes each
    // argument's SQL as it was translated.
    enum Form { Plain, TextArguments, FirstArgumentType, Aggregate, TypeOf, CoalesceLike } form;
};

const FunctionRule kFunctions[] = {
    {"length", 1, 1, "v2_length", ValueType::Numeric, kIntegerClass, FunctionRule::Plain},
    {"substr", 3, 3, "v2_substr", ValueType::Text, kTextClass, FunctionRule::Plain},
    {"abs", 1, 1, "v2_abs", ValueType::Numeric, kTextClass, FunctionRule::Plain},
    {"round", 1, 2, "v2_round", ValueType::Numeric, kTextClass, FunctionRule::Plain},
    {"upper", 1, 1, "v2_upper", ValueType::Text, kTextClass, FunctionRule::Plain},
    {"lower", 1, 1, "v2_lower", ValueType::Text, kTextClass, FunctionRule::Plain},
    {"coalesce", 2, -1, "coalesce", ValueType::Unknown, kTextClass, FunctionRule::CoalesceLike},
    {"ifnull", 2, 2, "ifnull", ValueType::Unknown, kTextClass, FunctionRule::CoalesceLike},
    {"nullif", 2, 2, "v2_nullif", ValueType::Unknown, kTextClass, FunctionRule::CoalesceLike},
    {"quote", 1, 1, "v2_quote", ValueType::Unknown, kTextClass, FunctionRule::CoalesceLike},
    {"min", 1, -1, "v2_min", ValueType::Numeric, kTextClass, FunctionRule::FirstArgumentType},
    {"max", 1, -1, "v2_max", ValueType::Numeric, kTextClass, FunctionRule::FirstArgumentType},
    {"typeof", 1, 1, "", ValueType::Text, kTextClass, FunctionRule::TypeOf},
    {"random", 0, -1, "v2_random", ValueType::Numeric, kIntegerClass, FunctionRule::Plain},
    {"like", 2, 2, "v2_like", ValueType::Numeric, kIntegerClass, FunctionRule::Plain},
    {"glob", 2, 2, "v2_glob", ValueType::Numeric, kIntegerClass, FunctionRule::Plain},
    {"last_insert_rowid", 0, 0, "last_insert_rowid", ValueType::Numeric, kIntegerClass, FunctionRule::Plain},
    {"change_count", 0, 0, "v2_change_count", ValueType::Numeric, kIntegerClass, FunctionRule::Plain},
    {"last_statement_change_count", 0, 0, "v2_last_statement_change_count", ValueType::Numeric, kIntegerClass,
     FunctionRule::Plain},
    {"sqlite_version", 0, 0, "v2_sqlite_version", ValueType::Text, kTextClass, FunctionRule::Plain},
    {"count", 0, 1, "count", ValueType::Numeric, kIntegerClass, FunctionRule::Aggregate},
    {"sum", 1, 1, "v2_sum", ValueType::Numeric, kRealClass, FunctionRule::Aggregate},
    {"avg", 1, 1, "v2_avg", ValueType::Numeric, kRealClass, FunctionRule::Aggregate},
    {"julianday", 0, -1, "v2_julianday", ValueType::Numeric, kRealClass, FunctionRule::Plain},
    {"date", 0, -1, "v2_date", ValueType::Text, kTextClass, FunctionRule::Plain},
    {"time", 0, -1, "v2_time", ValueType::Text, kTextClass, FunctionRule::Plain},
    {"datetime", 0, -1, "v2_datetime", ValueType::Text, kTextClass, FunctionRule::Plain},
    {"strftime", 0, -1, "v2_strftime", ValueType::Text, kTextClass, FunctionRule::Plain},
};

// The result points into the static table and stays valid; null makes Call report an unknown
// function.
const FunctionRule* FindFunction(const std::string& name)
{
    for (const FunctionRule& rule : kFunctions)
        if (SameName(name, rule.name))
            return &rule;
    return nullptr;
}

// Null marks an operator that is not arithmetic. Concatenation is not listed because Binary
// handles it before asking here.
const char* ArithmeticFunction(TokenType op)
{
    switch (op) {
    case TokenType::Plus: return "v2_add";
    case TokenType::Minus: return "v2_sub";
    case TokenType::Star: return "v2_mul";
    case TokenType::Slash: return "v2_div";
    case TokenType::Percent: return "v2_mod";
    case TokenType::BitAnd: return "v2_bitand";
    case TokenType::BitOr: return "v2_bitor";
    case TokenType::ShiftLeft: return "v2_shl";
    case TokenType::ShiftRight: return "v2_shr";
    default: return nullptr;
    }
}

// The letter v2_chain knows an operator by, for the operators whose chains are
// written as one call; 0 for the others.
char ChainLetter(const Expr& expr)
{
    if (expr.kind != ExprKind::Binary)
        return 0;
    if (expr.keyword == Keyword::And)
        return 'A';
    if (expr.keyword == Keyword::Or)
        return 'O';
    switch (expr.op) {
    case TokenType::Plus: return '+';
    case TokenType::Minus: return '-';
    case TokenType::Star: return '*';
    case TokenType::Slash: return '/';
    case TokenType::Percent: return '%';
    case TokenType::BitAnd: return '&';
    case TokenType::BitOr: return '|';
    case TokenType::ShiftLeft: return '<';
    case TokenType::ShiftRight: return '>';
    case TokenType::Concat: return 'c';
    default: return 0;
    }
}

bool IsLogical(char letter)
{
    return letter == 'A' || letter == 'O';
}

// SQLite 3 takes at most 127 arguments in a call: longer chains come in lists.
constexpr size_t kChainArguments = 100;

std::string Joined(const std::vector<std::string>& items, size_t from, size_t to, const char* separator)
{
    std::string out;
    for (size_t i = from; i < to; ++i)
        out += (i > from ? separator : "") + items[i];
    return out;
}

// A chain as SQL: AND, OR and || alone as SQLite 3 writes them, without parentheses
// that its parser would have to stack (and so that its planner still sees each term
// of a WHERE); arithmetic, mixed chains and chains too long for SQLite 3's own limit
// of depth as one v2_chain call.
std::string ChainSql(const std::string& letters, std::vector<std::string> operands)
{
    const bool same = letters.find_first_not_of(letters[0]) == std::string::npos;
    if (same && (IsLogical(letters[0]) || letters[0] == 'c') && operands.size() <= kChainArguments)
        return "(" + Joined(operands, 0, operands.size(), letters[0] == 'A' ? " AND " : letters[0] == 'O' ? " OR " : " || ")
            + ")";
    while (operands.size() > kChainArguments) {
        std::vector<std::string> lists;
        for (size_t i = 0; i < operands.size(); i += kChainArguments)
            lists.push_back("v2_list(" + Joined(operands, i, std::min(operands.size(), i + kChainArguments), ", ")
                            + ")");
        operands.swap(lists);
    }
    return "v2_chain('" + letters + "', " + Joined(operands, 0, operands.size(), ", ") + ")";
}

// Deeper than this an expression is refused: the engine's parser stacks its nesting
// and refuses it far sooner; chains of the operators above are not nested here.
constexpr int kMaxExpressionDepth = 1000;

// Null tells Binary to go on to concatenation and arithmetic.
const char* ComparisonOperator(TokenType op)
{
    switch (op) {
    case TokenType::Equal: return "=";
    case TokenType::NotEqual: return "<>";
    case TokenType::Less: return "<";
    case TokenType::LessEqual: return "<=";
    case TokenType::Greater: return ">";
    case TokenType::GreaterEqual: return ">=";
    default: return nullptr;
    }
}

} // namespace

// Keeps the first message, the one nearest the cause, when callers fail in turn. It returns false
// so that a caller can report and leave in one statement.
bool Translator::Fail(const std::string& message)
{
    if (m_error.empty())
        m_error = message;
    return false;
}

std::string Translator::AsText(const Value& value) const
{
    // A literal keeps the spelling of the statement: 1.50 becomes the text '1.50', not the number
    // 1.5.
    if (value.isLiteral)
        return QuoteText(value.literal);
    // Any class besides text calls for the conversion. NULL has no classes at all and stays bare.
    return value.classes & ~kTextClass ? "v2_text(" + value.sql + ")" : value.sql;
}

std::string Translator::AsStored(const Value& value) const
{
    // A TEXT column of the working copy turns an integer into its digits itself,
    // as the 2.8 engine prints it; a real needs the 2.8 formatting.
    return value.classes & kRealClass ? "v2_text(" + value.sql + ")" : value.sql;
}

// AsText would wrap a rowid, which has the integer class, in v2_text() and hide the column from
// SQLite 3's affinity rules and indexes.
std::string Translator::ForComparison(const Value& value) const
{
    // A column brings its affinity, so a rowid meets a text as the number it holds.
    return value.column ? value.sql : AsText(value);
}

std::string Translator::CollationFor(ValueType type) const
{
    // Only Text compares by bytes; any other type, Unknown included, compares numerically.
    return type == ValueType::Text ? "BINARY" : kNumericCollation;
}

std::string Translator::Comparison(const Value& left, const std::string& op, const Value& right) const
{
    // Text exactly when the left side is not numeric and the right one is text.
    const ValueType kind = left.type != ValueType::Numeric && right.type == ValueType::Text ? ValueType::Text
                                                                                          : ValueType::Numeric;
    // A column compares by its own collation (a rowid by number).
    auto own = [kind](const Value& value) {
        return value.column && (value.classes == kIntegerClass || value.type == kind);
    };
    std::string a = ForComparison(left), b = ForComparison(right);
    // A rowid is found by the integer a value stands for: a text that is none finds nothing.
    auto rowid = [](const Value& value) { return value.column && value.classes == kIntegerClass; };
    if (op == std::string("=") && rowid(left) && !right.column && (right.classes & kTextClass))
        b = "v2_rowid_key(" + b + ")";
    if (op == std::string("=") && rowid(right) && !left.column && (left.classes & kTextClass))
        a = "v2_rowid_key(" + a + ")";
    // Where the column's own comparison is the one wanted, it is left to the column,
    // whose index can then serve it; named on the left, so that no COLLATE within the
    // other side (that of an IN) takes its place.
    if (own(left) || (!left.column && own(right))) {
        // A rowid is an integer, which no collation changes.
        const bool integer = rowid(left) || rowid(right);
        return "(" + a + (integer ? "" : " COLLATE " + CollationFor(kind)) + " " + op + " " + b + ")";
    }
    if (!left.column && !right.column)
        return "(" + a + " COLLATE " + CollationFor(kind) + " " + op + " " + b + ")";
    // A column meets a comparison other than its own: SQLite 3 must not take it for
    // one its index could serve.
    return "(v2_compare(" + a + ", " + b + (kind == ValueType::Text ? ", 0) " : ", 1) ") + op + " 0)";
}

// Gives the expression as the statement spells it, not as translated; start is the first character
// and end is one past the last.
std::string Translator::NameOf(const Expr& expr) const
{
    return Squeezed(m_text.substr(expr.start, expr.end - expr.start));
}

// For places where no aggregate may stand, such as WHERE; it relies on each translation step
// passing the aggregate's name upwards.
bool Translator::NoAggregate(const Value& value)
{
    return value.aggregate.empty() || Fail("misuse of aggregate function " + value.aggregate + "()");
}

size_t AndTerms(const Expr* expr)
{
    size_t terms = 0;
    std::vector<const Expr*> pending{expr};
    while (!pending.empty()) {
        const Expr* next = pending.back();
        pending.pop_back();
        if (next && next->kind == ExprKind::Binary && next->keyword == Keyword::And) {
            pending.push_back(next->operands[0].get());
            pending.push_back(next->operands[1].get());
        } else if (next) {
            ++terms;
        }
    }
    return terms;
}

bool IsConstant(const Expr& expr)
{
    std::vector<const Expr*> pending{&expr};
    while (!pending.empty()) {
        const Expr* next = pending.back();
        pending.pop_back();
        switch (next->kind) {
        case ExprKind::Column:
        case ExprKind::Call:
        case ExprKind::Subquery:
        case ExprKind::InSelect:
        case ExprKind::InTable:
        case ExprKind::Raise:
            return false;
        case ExprKind::String:
            if (next->quotedName)
                return false;
            break;
        default:
            break;
        }
        for (const ExprPtr& operand : next->operands)
            pending.push_back(operand.get());
    }
    return true;
}

bool Translator::Where(const Expr* where, const Scope& scope, std::string& sql, size_t joinTerms)
{
    // The engine's planner takes at most 100 terms: those of the WHERE joined by AND
    // at its top, with the join conditions of the FROM list.
    if (AndTerms(where) + joinTerms > 100)
        return Fail("WHERE clause too complex - no more than 100 terms allowed");
    if (!where)
        return true;
    Value condition;
    if (!Condition(*where, scope, condition) || !NoAggregate(condition))
        return false;
    sql += " WHERE " + condition.sql;
    return true;
}

bool Translator::Condition(const Expr& expr, const Scope& scope, Value& out)
{
    if (!Expression(expr, scope, out))
        return false;
    if (!out.boolean) {
        // The new Value replaces the old one whole, so the aggregate must be carried over;
        // otherwise NoAggregate would let WHERE sum(x) pass.
        Value truth = Boolean("v2_truth(" + out.sql + ")");
        truth.aggregate = out.aggregate;
        out = truth;
    }
    return true;
}

bool Translator::Expression(const Expr& expr, const Scope& scope, Value& out)
{
    out = Value();
    struct Depth {
        explicit Depth(int& depth) : m_depth(++depth) {}
        ~Depth() { --m_depth; }
        int& m_depth;
    } depth(m_expressionDepth);
    if (m_expressionDepth > kMaxExpressionDepth)
        return Fail("parser stack overflow");
    switch (expr.kind) {
    case ExprKind::Integer:
    case ExprKind::Float:
        out.isLiteral = true;
        out.literal = expr.text;
        if (expr.kind == ExprKind::Integer && IsPlainInteger(expr.text)) {
            out.sql = expr.text;
            out.classes = kIntegerClass;
        } else {
            out.sql = QuoteText(expr.text);
        }
        return true;
    case ExprKind::String:
        if (expr.quotedName && Column(expr, scope, out))
            return true;
        m_error.clear();
        out = Value();
        out.sql = QuoteText(expr.text);
        out.type = ValueType::Text;
        return true;
    case ExprKind::Null:
        out.sql = "NULL";
        out.type = ValueType::Text;
        out.classes = 0;
        return true;
    case ExprKind::Variable:
        // Nothing binds a parameter of a view: it is NULL there.
        out.sql = m_inView ? "NULL" : "?";
        out.type = ValueType::Text;
        return true;
    case ExprKind::Column:
        return Column(expr, scope, out);
    case ExprKind::Call:
        return Call(expr, scope, out);
    case ExprKind::Unary:
        return Unary(expr, scope, out);
    case ExprKind::Binary:
        return Binary(expr, scope, out);
    case ExprKind::IsNull: {
        Value operand;
        if (!Expression(*expr.operands[0], scope, operand))
            return false;
        out = Boolean("(" + operand.sql + (expr.negated ? " IS NOT NULL)" : " IS NULL)"));
        out.aggregate = operand.aggregate;
        return true;
    }
    case ExprKind::Like:
    case ExprKind::Glob: {
        Value value, pattern;
        if (!Expression(*expr.operands[0], scope, value) || !Expression(*expr.operands[1], scope, pattern))
            return false;
        const std::string call = std::string(expr.kind == ExprKind::Like ? "v2_like(" : "v2_glob(") + AsText(pattern)
            + ", " + AsText(value) + ")";
        out = Boolean(expr.negated ? "(NOT " + call + ")" : call);
        out.aggregate = FirstOf(value.aggregate, pattern.aggregate);
        return true;
    }
    case ExprKind::Between: {
        // Always the numeric comparison, whatever the operands' types.
        Value value, low, high;
        if (!Expression(*expr.operands[0], scope, value) || !Expression(*expr.operands[1], scope, low)
            || !Expression(*expr.operands[2], scope, high))
            return false;
        out = Boolean("(" + ForComparison(value) + " COLLATE " + kNumericCollation + (expr.negated ? " NOT" : "")
                      + " BETWEEN " + ForComparison(low) + " AND " + ForComparison(high) + ")");
        out.aggregate = FirstOf(value.aggregate, FirstOf(low.aggregate, high.aggregate));
        return true;
    }
    case ExprKind::InList:
    case ExprKind::InSelect:
    case ExprKind::InTable:
        return In(expr, scope, out);
    case ExprKind::Case:
        return Case(expr, scope, out);
    case ExprKind::Raise:
        out.classes = 0;
        if (m_program)
            out.sql = "v2_raise(" + QuoteText(expr.text) + ", " + QuoteText(expr.message) + ")";
        else
            out.sql = expr.text == "IGNORE" ? "RAISE(IGNORE)" : "RAISE(" + expr.text + ", " + QuoteText(expr.message) + ")";
        return true;
    case ExprKind::Subquery: {
        std::string sql;
        std::vector<Output> outputs;
        if (!ValueSubquery(*expr.select, scope, sql, outputs))
            return false;
        out.sql = "(" + sql + ")";
        out.type = outputs[0].value.type;
        out.classes = outputs[0].classes;
        return true;
    }
    }
    return Fail("unknown expression");
}

bool Translator::Column(const Expr& expr, const Scope& scope, Value& out)
{
    const std::string& name = expr.text;
    for (const Scope* level = &scope; level; level = level->outer) {
        const Source* found = nullptr;
        int column = -1;
        int matches = 0;
        const Source* rowidOf = nullptr;  // a table whose rowid the name may be
        int rowids = 0;
        bool rowidless = false;           // a view or subquery, which has none
        for (const Source& source : level->sources) {
            if (!expr.table.empty() && !SameName(source.qualifier, expr.table))
                continue;
            if (level != &scope && !source.triggerRow)
                continue;
            if (!expr.database.empty() && source.table.empty())
                continue;
            bool matched = false;
            for (size_t i = 0; i < source.columns.size() && !matched; ++i) {
                if (SameName(source.columns[i].name, name)) {
                    found = &source;
                    column = int(i);
                    matched = true;
                    ++matches;
                }
            }
            if (!matched && IsRowidName(name)) {
                if (source.hasRowid) {
                    rowidOf = &source;
                    ++rowids;
                } else {
                    rowidless = true;
                }
            }
        }
        if (matches > 1 || (matches == 0 && rowids > 1))
            return Fail("ambiguous column name: " + (expr.table.empty() ? name : expr.table + "." + name));
        out = Value();
        if (matches == 1) {
            out.column = true;
            out.sql = found->parameterPrefix.empty()
                ? found->sqlQualifier + "." + QuoteName(found->sqlColumns[size_t(column)])
                : ":" + found->parameterPrefix + std::to_string(column);
            out.type = found->columns[size_t(column)].type;
            out.classes = column == found->rowidAlias ? kIntegerClass : kTextClass;
            out.realTable = found->table.empty() ? found->qualifier : found->table;
            out.realColumn = found->columns[size_t(column)].name;
            out.ownOrder = found->declaredOrder && found->parameterPrefix.empty();
            if (found->withoutAffinity) {
                out.column = false;
                out.classes = kTextClass | kIntegerClass | kRealClass;
            }
        } else if (rowidOf) {
            out.column = true;
            out.sql = rowidOf->parameterPrefix.empty() ? rowidOf->sqlQualifier + "." + rowidOf->rowidSql
                                                       : ":" + rowidOf->parameterPrefix + "rowid";
            out.classes = kIntegerClass;
            out.ownOrder = rowidOf->parameterPrefix.empty();  // a whole number
            out.realTable = rowidOf->table.empty() ? rowidOf->qualifier : rowidOf->table;
            out.realColumn = "_ROWID_";
        }
        if (matches == 1 || rowidOf) {
            if (m_bareColumnsNull && m_aggregateDepth == 0) {
                out.sql = "NULL";
                out.column = false;
                out.ownOrder = false;
            }
            return true;
        }
        if (rowidless) {
            out.sql = "NULL";
            out.classes = 0;
            return true;
        }
    }
    // Where no column has the name, the engine takes a result column's alias for
    // the expression it names (not within that expression itself).
    if (m_aliases && expr.table.empty() && expr.database.empty()) {
        for (const ResultColumn& column : *m_aliases) {
            if (!column.hasAlias || !column.expr || !SameName(column.alias, name))
                continue;
            const std::vector<ResultColumn>* aliases = m_aliases;
            m_aliases = nullptr;
            const bool translated = Expression(*column.expr, *m_aliasScope, out);
            m_aliases = aliases;
            return translated;
        }
    }
    std::string qualified = name;
    if (!expr.table.empty())
        qualified = expr.table + "." + qualified;
    if (!expr.database.empty())
        qualified = expr.database + "." + qualified;
    return Fail("no such column: " + qualified);
}

// Appends one Value per operand, in order, and stops at the first that fails.
bool Translator::Arguments(const Expr& expr, const Scope& scope, std::vector<Value>& args)
{
    for (const ExprPtr& operand : expr.operands) {
        args.emplace_back();
        if (!Expression(*operand, scope, args.back()))
            return false;
    }
    return true;
}

bool Translator::Call(const Expr& expr, const Scope& scope, Value& out)
{
    const FunctionRule* rule = FindFunction(expr.text);
    if (!rule)
        return Fail("no such function: " + expr.text);
    const int count = expr.star ? 0 : int(expr.operands.size());
    const bool aggregate = rule->form == FunctionRule::Aggregate
        || (rule->form == FunctionRule::FirstArgumentType && count == 1);
    if (expr.emptyArgument || count < rule->minArgs || (rule->maxArgs >= 0 && count > rule->maxArgs)
        || (expr.star && !SameName(rule->name, "count")))
        return Fail("wrong number of arguments to function " + expr.text + "()");
    std::vector<Value> args;
    m_aggregateDepth += aggregate;
    const bool translated = Arguments(expr, scope, args);
    m_aggregateDepth -= aggregate;
    if (!translated)
        return false;
    out = Value();
    out.type = rule->type;
    out.classes = rule->classes;
    out.aggregate = aggregate ? expr.text : "";
    for (const Value& arg : args) {
        if (!arg.aggregate.empty() && aggregate)
            return Fail("misuse of aggregate function " + arg.aggregate + "()");
        if (out.aggregate.empty())
            out.aggregate = arg.aggregate;
    }
    // Within a trigger the last statement is the trigger's own last one, which is
    // what SQLite 3 counts there.
    if (m_inTrigger && SameName(rule->name, "last_statement_change_count")) {
        out.sql = "changes()";
        return true;
    }
    std::string list;
    auto add = [&list](const std::string& sql) { list += (list.empty() ? "" : ", ") + sql; };
    switch (rule->form) {
    case FunctionRule::TypeOf:
        out.sql = QuoteText(args[0].type == ValueType::Numeric ? "numeric" : "text");
        out.aggregate.clear();
        return true;
    case FunctionRule::FirstArgumentType: {
        // The engine's type of unknown (that of coalesce() and the like) compares by number here.
        out.type = args[0].type == ValueType::Text ? ValueType::Text : ValueType::Numeric;
        add(out.type == ValueType::Numeric ? "1" : "0");
        for (const Value& arg : args)
            add(arg.sql);
        out.sql = std::string(rule->sqlName) + (aggregate ? "_agg(" : "(") + list + ")";
        return true;
    }
    case FunctionRule::CoalesceLike:
        // Numeric when any argument is; otherwise the engine's type of unknown.
        for (const Value& arg : args) {
            if (arg.type == ValueType::Numeric)
                out.type = ValueType::Numeric;
            add(AsText(arg));
        }
        break;
    case FunctionRule::Aggregate:
        if (expr.star) {
            out.sql = "count(*)";
            return true;
        }
        for (const Value& arg : args)
            add(std::strcmp(rule->sqlName, "count") == 0 ? arg.sql : AsText(arg));
        break;
    default:
        for (const Value& arg : args)
            add(arg.sql);
        break;
    }
    out.sql = std::string(rule->sqlName) + "(" + list + ")";
    return true;
}

// NOT works on a truth value, a minus on a literal becomes part of it, and the other signs apply
// to the translated operand.
bool Translator::Unary(const Expr& expr, const Scope& scope, Value& out)
{
    const Expr& operand = *expr.operands[0];
    if (expr.keyword == Keyword::Not) {
        if (!Condition(operand, scope, out))
            return false;
        out.sql = "(NOT " + out.sql + ")";
        return true;
    }
    if (expr.op == TokenType::Minus && (operand.kind == ExprKind::Integer || operand.kind == ExprKind::Float)) {
        // A minus sign on a literal is part of the literal's text.
        out = Value();
        out.isLiteral = true;
        out.literal = "-" + operand.text;
        // -0 goes out as text because the integer would lose the sign. -2147483648 does as well,
        // since its digits alone exceed the limit of IsPlainInteger.
        if (operand.kind == ExprKind::Integer && IsPlainInteger(operand.text) && operand.text != "0") {
            out.sql = "(-" + operand.text + ")";
            out.classes = kIntegerClass;
        } else {
            out.sql = QuoteText(out.literal);
        }
        return true;
    }
    if (!Expression(operand, scope, out))
        return false;
    // This also holds for the unary plus, which keeps the operand's column flag: +name on a text
    // column no longer matches the column's own collation, so Comparison will not leave it to the
    // column.
    out.type = ValueType::Numeric;
    if (expr.op == TokenType::Plus)
        return true;  // the operand unchanged, but numeric
    // Both are taken from out before it is reset below.
    const std::string aggregate = out.aggregate;
    const std::string sql = (expr.op == TokenType::Minus ? "v2_neg(" : "v2_bitnot(") + out.sql + ")";
    out = Value();
    out.sql = sql;
    out.aggregate = aggregate;
    out.classes = expr.op == TokenType::Minus ? kIntegerClass | kRealClass : kIntegerClass;
    return true;
}

bool Translator::Binary(const Expr& expr, const Scope& scope, Value& out)
{
    if (ChainLetter(expr))
        return Chain(expr, scope, out);
    Value left, right;
    if (!Expression(*expr.operands[0], scope, left) || !Expression(*expr.operands[1], scope, right))
        return false;
    const std::string aggregate = FirstOf(left.aggregate, right.aggregate);
    const char* op = ComparisonOperator(expr.op);
    if (!op)
        return Fail("unknown operator");
    out = Boolean(Comparison(left, op, right));
    // As a value a comparison takes the left side's type if that is numeric.
    out.type = left.type == ValueType::Numeric ? ValueType::Numeric : right.type;
    out.aggregate = aggregate;
    return true;
}

// a op b op c ...: the tree leans left, one level per operator, so it is walked down
// its left side in a loop, and its operands are written as one flat call.
bool Translator::Chain(const Expr& expr, const Scope& scope, Value& out)
{
    std::vector<const Expr*> nodes;  // the last operator first
    for (const Expr* node = &expr; ChainLetter(*node); node = node->operands[0].get())
        nodes.push_back(node);
    std::string letters, aggregate;
    std::vector<std::string> operands;
    // Each operand as its operator takes it: a truth value, a text, or as it is.
    auto add = [&](const Expr& operand, char letter) {
        Value value;
        if (!(IsLogical(letter) ? Condition(operand, scope, value) : Expression(operand, scope, value)))
            return false;
        aggregate = FirstOf(aggregate, value.aggregate);
        operands.push_back(letter == 'c' ? AsText(value) : value.sql);
        return true;
    };
    if (!add(*nodes.back()->operands[0], ChainLetter(*nodes.back())))
        return false;
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        letters += ChainLetter(**node);
        if (!add(*(*node)->operands[1], letters.back()))
            return false;
    }
    const char last = letters.back();
    out = IsLogical(last) ? Boolean("") : Value();
    out.aggregate = aggregate;
    if (last == 'c') {
        out.type = ValueType::Text;
    } else if (!IsLogical(last)) {
        const bool bits = last == '&' || last == '|' || last == '<' || last == '>';
        out.classes = bits ? kIntegerClass : kIntegerClass | kRealClass;
    }
    if (letters.size() == 1 && !IsLogical(last) && last != 'c')
        out.sql = std::string(ArithmeticFunction(expr.op)) + "(" + operands[0] + ", " + operands[1] + ")";
    else
        out.sql = ChainSql(letters, std::move(operands));
    return true;
}

bool Translator::In(const Expr& expr, const Scope& scope, Value& out)
{
    Value value;
    if (!Expression(*expr.operands[0], scope, value))
        return false;
    // A rowid is looked up by the integer a value stands for: a text that is none finds nothing.
    const bool rowid = value.column && value.classes == kIntegerClass;
    auto key = [rowid](const std::string& sql) { return rowid ? "v2_rowid_key(" + sql + ")" : sql; };
    // The engine compares the exact texts, and passes over NULLs on the right.
    std::string target;
    if (expr.kind == ExprKind::InList) {
        for (size_t i = 1; i < expr.operands.size(); ++i) {
            const Expr& operand = *expr.operands[i];
            // The list's items are read before any name in them is: "x" is a text there.
            if (operand.kind != ExprKind::String && !IsConstant(operand))
                return Fail("right-hand side of IN operator must be constant");
            if (operand.kind == ExprKind::Null)
                continue;
            Value item;
            if (operand.kind == ExprKind::String) {
                item.sql = QuoteText(operand.text);
                item.type = ValueType::Text;
            } else if (!Expression(operand, scope, item)) {
                return false;
            }
            target += (target.empty() ? "" : ", ") + key(AsText(item));
        }
        // Nothing to find: NULL still gives NULL, as it does for any list.
        if (target.empty()) {
            out = Boolean("(CASE WHEN " + value.sql + " IS NULL THEN NULL ELSE " + (expr.negated ? "1" : "0") + " END)");
            out.aggregate = value.aggregate;
            return true;
        }
        target = "(" + target + ")";
    } else {
        Select all;
        const Select* select = expr.select.get();
        if (expr.kind == ExprKind::InTable) {
            all.parts.emplace_back();
            all.parts[0].columns.emplace_back();
            all.parts[0].columns[0].star = true;
            all.parts[0].from.emplace_back();
            all.parts[0].from[0].database = expr.database;
            all.parts[0].from[0].table = expr.table;
            select = &all;
        }
        std::string sql;
        std::vector<Output> outputs;
        if (!ValueSubquery(*select, scope, sql, outputs))
            return false;
        target = "(SELECT " + key("\"c1\"") + " FROM (" + sql + ") WHERE \"c1\" IS NOT NULL)";
    }
    out = Boolean("(" + ForComparison(value) + " COLLATE BINARY" + (expr.negated ? " NOT IN " : " IN ") + target + ")");
    out.aggregate = value.aggregate;
    return true;
}

// The operands lie in one list: the base if there is one, then WHEN and THEN values in pairs, then
// the ELSE value. The result gathers its type and classes from the THEN and ELSE values alone,
// while aggregates count wherever they stand.
bool Translator::Case(const Expr& expr, const Scope& scope, Value& out)
{
    size_t next = 0;
    std::string sql = "CASE";
    out = Value();
    out.type = ValueType::Text;
    out.classes = 0;
    if (expr.hasBase) {
        // The base meets each WHEN value under the numeric comparison.
        Value base;
        if (!Expression(*expr.operands[next++], scope, base))
            return false;
        sql += " " + ForComparison(base) + " COLLATE " + kNumericCollation;
        out.aggregate = base.aggregate;
    }
    // Numeric when the ELSE or any THEN value is.
    auto take = [&out](const Value& result) {
        if (result.type == ValueType::Numeric)
            out.type = ValueType::Numeric;
        // Any branch may be chosen at run time, so the classes add up: an integer in one and text
        // in another means AsText must convert the whole CASE.
        out.classes |= result.classes;
        out.aggregate = FirstOf(out.aggregate, result.aggregate);
    };
    // Leaves out the ELSE value. With a base, two pairs and an ELSE there are 6 operands, so whens
    // is 5 and next runs through 1 and 3.
    const size_t whens = expr.operands.size() - (expr.hasElse ? 1 : 0);
    for (; next < whens; next += 2) {
        Value when;
        // With a base the WHEN is a value to compare with it; without one it is a condition of its
        // own.
        if (expr.hasBase ? !Expression(*expr.operands[next], scope, when)
                         : !Condition(*expr.operands[next], scope, when))
            return false;
        out.aggregate = FirstOf(out.aggregate, when.aggregate);
        Value result;
        if (!Expression(*expr.operands[next + 1], scope, result))
            return false;
        sql += " WHEN " + (expr.hasBase ? ForComparison(when) : when.sql) + " THEN " + result.sql;
        take(result);
    }
    // Without an ELSE an unmatched CASE is NULL, which adds no class.
    if (expr.hasElse) {
        Value result;
        if (!Expression(*expr.operands.back(), scope, result))
            return false;
        sql += " ELSE " + result.sql;
        take(result);
    }
    out.sql = sql + " END";
    return true;
}

} // namespace v2
