// The tokens of SQL text as the 2.8 engine reads them.
//
// This is the engine's own tokenizer, not SQLite 3's: no blob literals, no named
// parameters, no backtick quotes, a number runs only as far as its form goes, and a
// quoted token or comment that is never closed runs to the end of the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace v2 {

enum class TokenType {
    Space,      // a run of white space
    Comment,    // -- to the end of the line, or /* ... */ (possibly never closed)
    Id,         // a bare name that is no keyword, or a [bracketed] name
    Keyword,    // a bare name that spells a keyword; see Token::keyword
    String,     // '...' or "...": a text literal, or a name where the grammar wants one
    Integer,
    Float,
    Variable,   // ?
    LeftParen,
    RightParen,
    Comma,
    Semicolon,
    Dot,
    Star,
    Plus,
    Minus,
    Slash,
    Percent,
    Tilde,
    BitAnd,
    BitOr,
    Concat,     // ||
    ShiftLeft,
    ShiftRight,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,      // = or ==
    NotEqual,   // <> or !=
    Illegal,    // a character that starts no token (with the next one after a lone !)
};

// The engine's keywords. TEMPORARY is the same keyword as TEMP.
enum class Keyword {
    None,
    Abort, After, All, And, As, Asc, Attach, Before, Begin, Between, By, Cascade, Case, Check,
    Cluster, Collate, Commit, Conflict, Constraint, Copy, Create, Cross, Database, Default,
    Deferred, Deferrable, Delete, Delimiters, Desc, Detach, Distinct, Drop, End, Each, Else,
    Except, Explain, Fail, For, Foreign, From, Full, Glob, Group, Having, Ignore, Immediate, In,
    Index, Initially, Inner, Insert, Instead, Intersect, Into, Is, Isnull, Join, Key, Left, Like,
    Limit, Match, Natural, Not, Notnull, Null, Of, Offset, On, Or, Order, Outer, Pragma, Primary,
    Raise, References, Replace, Restrict, Right, Rollback, Row, Select, Set, Statement, Table,
    Temp, Then, Transaction, Trigger, Union, Unique, Update, Using, Vacuum, Values, View, When,
    Where,
};

// How a keyword may stand as a name.
enum class KeywordClass {
    Fallback,  // a name wherever its keyword reading cannot continue the statement
    Join,      // a join word: a name where the grammar wants a name, not where it wants a word
    Reserved,  // never a name unless quoted
};

struct Token {
    TokenType type = TokenType::Illegal;
    Keyword keyword = Keyword::None;  // for TokenType::Keyword
    size_t offset = 0;                // where the token starts in the text
    size_t length = 0;                // its length in bytes, quotes and comment marks included
    bool open = false;                // a quoted string or name never closed: it runs to the end of the text
};

// Every token of the text in order, white space and comments included; the tokens
// cover the whole text without gaps.
std::vector<Token> Tokenize(const std::string& sql);

// The one token that starts at offset (below the text's size), as Tokenize gives it:
// for reading a text token by token without holding all of them. Without keywords, a
// bare word is always an Id (for readers that look words up only where they matter).
Token TokenAt(const std::string& sql, size_t offset, bool keywords = true);
// The same, written into token: the loops that read every token of a text keep it
// where it goes, without a copy.
void ReadTokenAt(const std::string& sql, size_t offset, Token& token, bool keywords = true);

// The keyword a bare word spells, letter case ignored; Keyword::None when none.
Keyword FindKeyword(const char* word, size_t length);
KeywordClass ClassOf(Keyword keyword);

// The token's text exactly as written.
std::string TokenText(const std::string& sql, const Token& token);

// The value of a name or string token the way the engine takes it: quotes or brackets
// removed and doubled quotes made single (one never closed: to the end of the text).
// Other tokens: their text.
std::string TokenValue(const std::string& sql, const Token& token);

// A text as the engine dequotes a name: what stands inside the quotes or brackets
// that begin it, up to where they close (a doubled quote is one); a text that begins
// with none as it is.
std::string Dequoted(const std::string& text);

// Letter case ignored for ASCII letters only, as the engine compares names.
bool SameName(const std::string& a, const std::string& b);

// A name with its ASCII letters in lower case, as both engines compare names.
std::string FoldName(const std::string& name);

} // namespace v2
