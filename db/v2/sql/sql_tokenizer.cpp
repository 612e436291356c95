// Cutting SQL into tokens as the 2.8 engine does (see sql_tokenizer.h).
#include "db/v2/sql/sql_tokenizer.h"

#include <array>

namespace v2 {

namespace {

// Cuts SQL text into tokens that lie end to end and tells keywords from names. ReadToken finds a
// token's length and type from its first characters, and ReadTokenAt then looks unbracketed names
// up in kKeywords through FindKeyword. Tokenize repeats this from offset 0, each token starting
// where the last one ended. Tokens hold offsets and not text, so TokenText and TokenValue need the
// same SQL string again. The keyword table is checked and indexed by first letter at compile time,
// and names are compared with ASCII case folding alone.
struct KeywordEntry {
    const char* text;
    Keyword keyword;
    KeywordClass kind;
};

constexpr KeywordClass F = KeywordClass::Fallback;
constexpr KeywordClass J = KeywordClass::Join;
constexpr KeywordClass R = KeywordClass::Reserved;

// In alphabetical order, for the lookup by halves below.
constexpr KeywordEntry kKeywords[] = {
    {"ABORT", Keyword::Abort, F}, {"AFTER", Keyword::After, F}, {"ALL", Keyword::All, R},
    {"AND", Keyword::And, R}, {"AS", Keyword::As, R}, {"ASC", Keyword::Asc, F},
    {"ATTACH", Keyword::Attach, F}, {"BEFORE", Keyword::Before, F}, {"BEGIN", Keyword::Begin, F},
    {"BETWEEN", Keyword::Between, R}, {"BY", Keyword::By, R}, {"CASCADE", Keyword::Cascade, F},
    {"CASE", Keyword::Case, R}, {"CHECK", Keyword::Check, R}, {"CLUSTER", Keyword::Cluster, F},
    {"COLLATE", Keyword::Collate, R}, {"COMMIT", Keyword::Commit, R},
    {"CONFLICT", Keyword::Conflict, F}, {"CONSTRAINT", Keyword::Constraint, R},
    {"COPY", Keyword::Copy, F}, {"CREATE", Keyword::Create, R}, {"CROSS", Keyword::Cross, J},
    {"DATABASE", Keyword::Database, F}, {"DEFAULT", Keyword::Default, R},
    {"DEFERRABLE", Keyword::Deferrable, R}, {"DEFERRED", Keyword::Deferred, F},
    {"DELETE", Keyword::Delete, R}, {"DELIMITERS", Keyword::Delimiters, F},
    {"DESC", Keyword::Desc, F}, {"DETACH", Keyword::Detach, F},
    {"DISTINCT", Keyword::Distinct, R}, {"DROP", Keyword::Drop, R}, {"EACH", Keyword::Each, F},
    {"ELSE", Keyword::Else, R}, {"END", Keyword::End, F}, {"EXCEPT", Keyword::Except, R},
    {"EXPLAIN", Keyword::Explain, F}, {"FAIL", Keyword::Fail, F}, {"FOR", Keyword::For, F},
    {"FOREIGN", Keyword::Foreign, R}, {"FROM", Keyword::From, R}, {"FULL", Keyword::Full, J},
    {"GLOB", Keyword::Glob, F}, {"GROUP", Keyword::Group, R}, {"HAVING", Keyword::Having, R},
    {"IGNORE", Keyword::Ignore, F}, {"IMMEDIATE", Keyword::Immediate, F}, {"IN", Keyword::In, R},
    {"INDEX", Keyword::Index, R}, {"INITIALLY", Keyword::Initially, F},
    {"INNER", Keyword::Inner, J}, {"INSERT", Keyword::Insert, R},
    {"INSTEAD", Keyword::Instead, F}, {"INTERSECT", Keyword::Intersect, R},
    {"INTO", Keyword::Into, R}, {"IS", Keyword::Is, R}, {"ISNULL", Keyword::Isnull, R},
    {"JOIN", Keyword::Join, R}, {"KEY", Keyword::Key, F}, {"LEFT", Keyword::Left, J},
    {"LIKE", Keyword::Like, F}, {"LIMIT", Keyword::Limit, R}, {"MATCH", Keyword::Match, F},
    {"NATURAL", Keyword::Natural, J}, {"NOT", Keyword::Not, R},
    {"NOTNULL", Keyword::Notnull, R}, {"NULL", Keyword::Null, R}, {"OF", Keyword::Of, F},
    {"OFFSET", Keyword::Offset, F}, {"ON", Keyword::On, R}, {"OR", Keyword::Or, R},
    {"ORDER", Keyword::Order, R}, {"OUTER", Keyword::Outer, J}, {"PRAGMA", Keyword::Pragma, F},
    {"PRIMARY", Keyword::Primary, R}, {"RAISE", Keyword::Raise, F},
    {"REFERENCES", Keyword::References, R}, {"REPLACE", Keyword::Replace, F},
    {"RESTRICT", Keyword::Restrict, F}, {"RIGHT", Keyword::Right, J},
    {"ROLLBACK", Keyword::Rollback, R}, {"ROW", Keyword::Row, F},
    {"SELECT", Keyword::Select, R}, {"SET", Keyword::Set, R},
    {"STATEMENT", Keyword::Statement, F}, {"TABLE", Keyword::Table, R},
    {"TEMP", Keyword::Temp, F}, {"TEMPORARY", Keyword::Temp, F}, {"THEN", Keyword::Then, R},
    {"TRANSACTION", Keyword::Transaction, R}, {"TRIGGER", Keyword::Trigger, F},
    {"UNION", Keyword::Union, R}, {"UNIQUE", Keyword::Unique, R},
    {"UPDATE", Keyword::Update, R}, {"USING", Keyword::Using, R},
    {"VACUUM", Keyword::Vacuum, F}, {"VALUES", Keyword::Values, R}, {"VIEW", Keyword::View, F},
    {"WHEN", Keyword::When, R}, {"WHERE", Keyword::Where, R},
};

char AsciiUpper(char c)
{
    // Changes only a to z, whatever the locale; bytes of UTF-8 text pass through unchanged.
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The longest keyword: TRANSACTION.
constexpr size_t kLongestKeyword = 11;
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

constexpr bool Before(const char* a, const char* b)
{
    // Stops at the first difference or at the end of a. A prefix sorts first, as AS before ASC,
    // because its final zero is less than any letter. Equal words give false, so InOrder also
    // refuses a duplicate entry.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool InOrder()
{
    for (size_t i = 1; i < kKeywordCount; ++i)
        if (!Before(kKeywords[i - 1].text, kKeywords[i].text))
            return false;
    return true;
}
// RangesByLetter depends on this order: it describes each letter by one unbroken range, which
// would take in foreign entries if the words of a letter were scattered.
static_assert(InOrder(), "kKeywords must stay in alphabetical order");

// The keywords of each first letter: from begin to end in kKeywords.
struct LetterRange {
    // Half open; a letter that starts no keyword keeps 0 and 0, an empty range.
    size_t begin = 0;
    size_t end = 0;
};

constexpr std::array<LetterRange, 26> RangesByLetter()
{
    std::array<LetterRange, 26> ranges{};
    // Going backwards, the first entry met for a letter fixes its end, and each further one lowers
    // its begin. The A words stand at 0 to 6, so their range becomes 0 to 7. An end of 0 can mean
    // "not set yet" because a real end is at least 1.
    for (size_t i = kKeywordCount; i-- > 0;) {
        LetterRange& range = ranges[size_t(kKeywords[i].text[0] - 'A')];
        range.begin = i;
        if (range.end == 0)
            range.end = i + 1;
    }
    return ranges;
}
constexpr std::array<LetterRange, 26> kByLetter = RangesByLetter();

bool StartsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The C locale's isspace, which adds the vertical tab to the characters above.
bool IsSpace(unsigned char c)
{
    return StartsSpace(c) || c == '\v';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Every byte of 128 or more is a name character, so UTF-8 text makes names.
bool IsNameChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c >= 0x80;
}

// Reads one token at z (z[0] is not the end); returns its length and sets its type.
size_t ReadToken(const unsigned char* z, const unsigned char* end, TokenType& type, bool& open)
{
    const size_t left = size_t(end - z);
    // Reads as 0 past the end. That is no digit, name character or operator, so the lookahead
    // below needs no bounds checks of its own.
    auto at = [&](size_t i) -> unsigned char { return i < left ? z[i] : 0; };
    const unsigned char c = z[0];

    // A vertical tab can continue a run of white space but not begin one: standing first, it falls
    // through to Illegal.
    if (StartsSpace(c)) {
        size_t i = 1;
        while (i < left && IsSpace(z[i]))
            ++i;
        type = TokenType::Space;
        return i;
    }
    // Tested before names, since IsNameChar accepts digits too; hence no bare name starts with a
    // digit.
    if (IsDigit(c)) {
        size_t i = 1;
        while (IsDigit(at(i)))
            ++i;
        type = TokenType::Integer;
        // The point belongs to the number only when a digit follows: 1.5 is one Float, while "1."
        // is an Integer and then a Dot.
        if (at(i) == '.' && IsDigit(at(i + 1))) {
            i += 2;
            while (IsDigit(at(i)))
                ++i;
            type = TokenType::Float;
        }
        // An exponent counts only with at least one digit, so "1e" is the Integer 1 followed by
        // the name e.
        if ((at(i) == 'e' || at(i) == 'E')
            && (IsDigit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-') && IsDigit(at(i + 2))))) {
            // Passes the e and the first digit, or the e, the sign and the first digit: in 1e+5, i
            // goes from 1 to 4.
            i += IsDigit(at(i + 1)) ? 2 : 3;
            while (IsDigit(at(i)))
                ++i;
            type = TokenType::Float;
        }
        return i;
    }
    if (IsNameChar(c)) {
        size_t i = 1;
        while (i < left && IsNameChar(z[i]))
            ++i;
        type = TokenType::Id;  // the caller tells keywords apart
        return i;
    }
    switch (c) {
    case '-':
        if (at(1) == '-') {
            size_t i = 2;
            // The newline stays outside the comment and begins the next token.
            while (i < left && z[i] != '\n')
                ++i;
            type = TokenType::Comment;
            return i;
        }
        type = TokenType::Minus;
        return 1;
    case '/':
        if (at(1) == '*' && left > 2) {
            // The closing */ may not reuse the opening star: /*/ does not close.
            size_t i = 2;
            while (i + 1 < left && !(z[i] == '*' && z[i + 1] == '/'))
                ++i;
            type = TokenType::Comment;
            // A comment that is never closed takes the rest of the text and is still a Comment;
            // open is not set for it.
            return i + 1 < left ? i + 2 : left;
        }
        type = TokenType::Slash;
        return 1;
    case '[': {
        size_t i = 1;
        // The first ] ends the name, as brackets have no doubling. Without one, the token runs to
        // the end of the text and is marked open.
        while (i < left && z[i] != ']')
            ++i;
        type = TokenType::Id;
        open = i >= left;
        return i < left ? i + 1 : left;
    }
    case '\'':
    case '"': {
        size_t i = 1;
        while (i < left) {
            if (z[i] == c) {
                // A doubled quote is part of the text: in 'it''s' the quotes at 3 and 4 are passed
                // together, and the one at 6 closes the token, giving length 7. Both kinds of
                // quote give a String, so using a double-quoted one as a name is left to the
                // parser.
                if (at(i + 1) != c)
                    break;
                ++i;
            }
            ++i;
        }
        type = TokenType::String;
        open = i >= left;
        return i < left ? i + 1 : left;
    }
    case '(': type = TokenType::LeftParen; return 1;
    case ')': type = TokenType::RightParen; return 1;
    case ',': type = TokenType::Comma; return 1;
    case ';': type = TokenType::Semicolon; return 1;
    case '.': type = TokenType::Dot; return 1;
    case '*': type = TokenType::Star; return 1;
    case '+': type = TokenType::Plus; return 1;
    case '%': type = TokenType::Percent; return 1;
    case '~': type = TokenType::Tilde; return 1;
    case '&': type = TokenType::BitAnd; return 1;
    case '?': type = TokenType::Variable; return 1;
    case '|':
        if (at(1) == '|') {
            type = TokenType::Concat;
            return 2;
        }
        type = TokenType::BitOr;
        return 1;
    case '=':
        // = and == give the same type; only the length differs.
        type = TokenType::Equal;
        return at(1) == '=' ? 2 : 1;
    case '<':
        switch (at(1)) {
        case '=': type = TokenType::LessEqual; return 2;
        case '>': type = TokenType::NotEqual; return 2;
        case '<': type = TokenType::ShiftLeft; return 2;
        default: type = TokenType::Less; return 1;
        }
    case '>':
        switch (at(1)) {
        case '=': type = TokenType::GreaterEqual; return 2;
        case '>': type = TokenType::ShiftRight; return 2;
        default: type = TokenType::Greater; return 1;
        }
    case '!':
        // A lone ! is reported together with the character after it.
        type = at(1) == '=' ? TokenType::NotEqual : TokenType::Illegal;
        return left > 1 ? 2 : 1;
    default:
        type = TokenType::Illegal;
        return 1;
    }
}

} // namespace

Keyword FindKeyword(const char* word, size_t length)
{
    // Words are looked up at every name of every statement: no allocation, and no table
    // to build at start.
    const char first = AsciiUpper(word[0]);
    // Besides saving the search, this keeps the index into kByLetter within 0 to 25.
    if (length < 2 || length > kLongestKeyword || first < 'A' || first > 'Z')
        return Keyword::None;
    const LetterRange range = kByLetter[size_t(first - 'A')];
    for (size_t i = range.begin; i < range.end; ++i) {
        const char* text = kKeywords[i].text;
        // The range already guarantees the first letter, so comparing starts at the second.
        size_t at = 1;
        while (at < length && text[at] == AsciiUpper(word[at]))
            ++at;
        // Both must end together. For "as", the entry ASC matches two letters but goes on with C;
        // for "temporary", TEMP ends too early and the search moves on to TEMPORARY, which gives
        // the same Keyword::Temp.
        if (at == length && text[length] == '\0')
            return kKeywords[i].keyword;
    }
    return Keyword::None;
}

KeywordClass ClassOf(Keyword keyword)
{
    // The parser asks at nearly every token, so the answer is looked up by index.
    static const std::vector<KeywordClass> classes = [] {
        // The size requires Where to be the highest value of Keyword: one added after it would be
        // indexed past the end. A value without a table entry, such as None, reads as Reserved.
        std::vector<KeywordClass> built(size_t(Keyword::Where) + 1, KeywordClass::Reserved);
        for (const KeywordEntry& entry : kKeywords)
            built[size_t(entry.keyword)] = entry.kind;
        return built;
    }();
    return classes[size_t(keyword)];
}

Token TokenAt(const std::string& sql, size_t offset, bool keywords)
{
    Token token;
    ReadTokenAt(sql, offset, token, keywords);
    return token;
}

// offset must lie before the end of sql, because ReadToken looks at its first byte unchecked. All
// fields are set anew, so a token can be reused; open needs its reset here, as ReadToken writes it
// only for quoted and bracketed tokens.
void ReadTokenAt(const std::string& sql, size_t offset, Token& token, bool keywords)
{
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(sql.data());
    token.offset = offset;
    token.keyword = Keyword::None;
    token.open = false;
    token.length = ReadToken(begin + offset, begin + sql.size(), token.type, token.open);
    // A bracketed word is never a keyword: [select] stays an Id, while select becomes a Keyword.
    // With keywords false, both stay Id.
    if (keywords && token.type == TokenType::Id && sql[offset] != '[') {
        token.keyword = FindKeyword(sql.data() + offset, token.length);
        if (token.keyword != Keyword::None)
            token.type = TokenType::Keyword;
    }
}

std::vector<Token> Tokenize(const std::string& sql)
{
    std::vector<Token> tokens;
    // Only a guess of four bytes a token, to save reallocations; the vector still grows as needed.
    tokens.reserve(sql.size() / 4 + 1);
    // Each token is at least one byte long, even an Illegal one, so the loop moves forward and
    // ends. The tokens cover the whole text, white space and comments included.
    for (size_t offset = 0; offset < sql.size(); offset += tokens.back().length)
        ReadTokenAt(sql, offset, tokens.emplace_back());
    return tokens;
}

std::string TokenText(const std::string& sql, const Token& token)
{
    return sql.substr(token.offset, token.length);
}

std::string TokenValue(const std::string& sql, const Token& token)
{
    return Dequoted(TokenText(sql, token));
}

std::string Dequoted(const std::string& text)
{
    // Text that does not start with a quote or bracket comes back as it is, so names, keywords and
    // numbers pass through.
    if (text.empty() || (text[0] != '\'' && text[0] != '"' && text[0] != '['))
        return text;
    const char close = text[0] == '[' ? ']' : text[0];
    std::string value;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != close) {
            // A doubled quote gives one: 'it''s' becomes it's. Brackets are left out of this, as
            // in ReadToken, so [a]] ends at the first ] and gives a.
            value += text[i];
        } else if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
            value += close;
            ++i;
        } else {
            // Whatever follows the closing character is dropped; if there is none, the value runs
            // to the end of the text.
            break;
        }
    }
    return value;
}

bool SameName(const std::string& a, const std::string& b)
{
    // Folding never changes the length, so names of different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

std::string FoldName(const std::string& name)
{
    // Agrees with SameName: two names fold to the same string exactly when SameName holds, so the
    // result can serve as a lookup key. Letters outside ASCII keep their case in both.
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace v2
