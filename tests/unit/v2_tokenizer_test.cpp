#include <gtest/gtest.h>

#include <cstring>

#include "db/v2/sql/sql_tokenizer.h"

using v2::Keyword;
using v2::TokenType;

namespace {

// The tokens of a text as "type:text" items, white space left out.
std::string Describe(const std::string& sql)
{
    std::string out;
    for (const v2::Token& token : v2::Tokenize(sql)) {
        if (token.type == TokenType::Space)
            continue;
        if (!out.empty())
            out += ' ';
        // Operators show as their text, everything else as kind:text.
        static const char* kinds[] = {"", "comment", "id", "kw", "str", "int", "float", "var"};
        if (token.type == TokenType::Illegal)
            out += "illegal:";
        else if (token.type == TokenType::NotEqual || token.type == TokenType::Equal)
            out += std::string(token.type == TokenType::Equal ? "=" : "<>") + ":";
        else if (int(token.type) < int(TokenType::LeftParen))
            out += std::string(kinds[int(token.type)]) + ":";
        out += v2::TokenText(sql, token);
    }
    return out;
}

} // namespace

TEST(V2Tokenizer, SplitsTextAsTheEngineDoes)
{
    const struct {
        const char* sql;
        const char* tokens;
    } cases[] = {
        // Numbers end where their form ends; what follows is a new token.
        {"0x1F 1e 1e+ 1.5e-3 5. .5 00012", "int:0 id:x1F int:1 id:e int:1 id:e + float:1.5e-3 int:5 . . int:5 int:00012"},
        {"6e7 8.9E-1 1e+2", "float:6e7 float:8.9E-1 float:1e+2"},
        // No blob literal, no numbered parameter.
        {"X'41' ?1", "id:X str:'41' var:? int:1"},
        // Longest operator wins; there is no -> and no =<.
        {"a<<b>>c<=d>=e<>f!=g==h||i|j", "id:a << id:b >> id:c <= id:d >= id:e <>:<> id:f <>:!= id:g =:== id:h || id:i | id:j"},
        {"a->b =< c", "id:a - > id:b =:= < id:c"},
        // Quoting: doubled delimiters, brackets without escapes, non-ASCII names.
        {"'it''s' \"x\"\"q\" [x\"q'] [] caf\xC3\xA9", "str:'it''s' str:\"x\"\"q\" id:[x\"q'] id:[] id:caf\xC3\xA9"},
        // Keywords in any case; TEMPORARY is TEMP.
        {"CrEaTe temporary x", "kw:CrEaTe kw:temporary id:x"},
        // Comments: to the end of the line, /**/ closes, /*/ does not, never closed runs to the end.
        {"a -- c\nb", "id:a comment:-- c id:b"},
        {"a /**/ b /*/ c */ d", "id:a comment:/**/ id:b comment:/*/ c */ id:d"},
        {"a /* open", "id:a comment:/* open"},
        {"a /*", "id:a / *"},
        // Unclosed quotes and brackets run to the end of the text.
        {"'never closed", "str:'never closed"},
        {"[open", "id:[open"},
        // Characters that start no token; a lone ! takes the next character along.
        {"# $ @ : ` ] ^ { } \\", "illegal:# illegal:$ illegal:@ illegal:: illegal:` illegal:] illegal:^ illegal:{ illegal:} illegal:\\"},
        {"a ! b", "id:a illegal:!  id:b"},
        {"!", "illegal:!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.tokens, Describe(c.sql));
    }
}

TEST(V2Tokenizer, VerticalTabIsWhiteSpaceOnlyAfterAnotherSpace)
{
    EXPECT_EQ(") illegal:\v", Describe(")\v"));
    EXPECT_EQ(")", Describe(") \v"));
}

TEST(V2Tokenizer, TokensCoverTheWholeText)
{
    const std::string sql = "CREATE TABLE x(a /* c */ , 'b' -- end";
    size_t offset = 0;
    for (const v2::Token& token : v2::Tokenize(sql)) {
        EXPECT_EQ(offset, token.offset);
        offset += token.length;
    }
    EXPECT_EQ(sql.size(), offset);
}

TEST(V2Tokenizer, ValuesOfNamesAndStrings)
{
    const struct {
        const char* sql;
        const char* value;
    } cases[] = {
        {"'it''s'", "it's"},
        {"\"x\"\"q\"", "x\"q"},
        {"[x y]", "x y"},
        {"[]", ""},
        {"plain", "plain"},
        {"'abc", "abc"},  // never closed: the engine reads past the end of the text, here it ends there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string sql = c.sql;
        EXPECT_EQ(c.value, v2::TokenValue(sql, v2::Tokenize(sql).at(0)));
    }
}

TEST(V2Tokenizer, KeywordClasses)
{
    // Lookup: letter case ignored; prefixes, extensions and neighbours in the table are other words.
    const std::pair<const char*, Keyword> words[] = {
        {"Temporary", Keyword::Temp}, {"abort", Keyword::Abort}, {"WHERE", Keyword::Where},
        {"in", Keyword::In}, {"Index", Keyword::Index}, {"INTO", Keyword::Into},
        {"deferrable", Keyword::Deferrable}, {"DEFERRED", Keyword::Deferred}, {"each", Keyword::Each},
        {"else", Keyword::Else}, {"End", Keyword::End}, {"transaction", Keyword::Transaction},
        {"TEM", Keyword::None}, {"temps", Keyword::None}, {"a", Keyword::None}, {"_select", Keyword::None},
        {"AUTOINCREMENT", Keyword::None}, {"current_timestamp", Keyword::None}, {"\xC3\xA9", Keyword::None},
    };
    for (const auto& word : words)
        EXPECT_EQ(word.second, v2::FindKeyword(word.first, std::strlen(word.first))) << word.first;
    EXPECT_EQ(v2::KeywordClass::Fallback, v2::ClassOf(Keyword::Key));
    EXPECT_EQ(v2::KeywordClass::Join, v2::ClassOf(Keyword::Natural));
    EXPECT_EQ(v2::KeywordClass::Reserved, v2::ClassOf(Keyword::Select));
    EXPECT_TRUE(v2::SameName("Caf\xC3\xA9", "cAF\xC3\xA9"));
    EXPECT_FALSE(v2::SameName("\xC3\xA9", "\xC3\x89"));
}
