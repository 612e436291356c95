#include "sql/statements.h"

#include "db/text.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace {

using v2::Keyword;
using v2::Token;
using v2::TokenType;

bool IsKeyword(const Token& token, Keyword keyword)
{
    return token.type == TokenType::Keyword && token.keyword == keyword;
}

// The tokens of the text. A backtick quote, which the tokenizer does not know,
// becomes one token up to its closing backtick (or the end of the text).
std::vector<Token> Tokens(const std::string& bytes)
{
    std::vector<Token> tokens;
    size_t skipTo = 0;
    for (const Token& token : v2::Tokenize(bytes)) {
        if (token.offset < skipTo)
            continue;
        if (token.type == TokenType::Illegal && bytes[token.offset] == '`') {
            const size_t close = bytes.find('`', token.offset + 1);
            skipTo = close == std::string::npos ? bytes.size() : close + 1;
            tokens.push_back({TokenType::Id, Keyword::None, token.offset, skipTo - token.offset});
            continue;
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Where a statement stands while its tokens are read: the semicolons of a trigger's
// body, up to its END, belong to the statement.
class StatementState {
public:
    void Add(const Token& token)
    {
        if (token.type == TokenType::Space || token.type == TokenType::Comment)
            return;
        ++m_words;
        if (m_words == 1) {
            m_creates = IsKeyword(token, Keyword::Create);
        } else if (m_creates && !m_trigger) {
            // CREATE TRIGGER or CREATE TEMP TRIGGER.
            m_trigger = IsKeyword(token, Keyword::Trigger);
            m_creates = m_words == 2 && IsKeyword(token, Keyword::Temp);
            m_triggerWord = m_words;
        } else if (m_trigger && !m_inBody && !m_bodyDone && m_words > m_triggerWord + 1
                   && IsKeyword(token, Keyword::Begin)) {
            m_inBody = true;
        } else if (m_inBody && IsKeyword(token, Keyword::Case)) {
            ++m_cases;
        } else if (m_inBody && IsKeyword(token, Keyword::End)) {
            if (m_cases > 0) {
                --m_cases;
            } else {
                m_inBody = false;
                m_bodyDone = true;
            }
        }
    }

    bool HasWords() const { return m_words > 0; }
    bool InBody() const { return m_inBody; }

private:
    int m_words = 0;
    bool m_creates = false;   // the words so far are CREATE, or CREATE TEMP
    int m_triggerWord = 0;
    bool m_trigger = false;
    bool m_inBody = false;
    bool m_bodyDone = false;
    int m_cases = 0;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::vector<wxString> SplitStatements(const wxString& text)
{
    std::vector<wxString> statements;
    for (dbStatement& statement : SplitStatementsAt(text))
        statements.push_back(std::move(statement.m_text));
    return statements;
}

std::vector<dbStatement> SplitStatementsAt(const wxString& text)
{
    const std::string bytes = dbBytes(text);
    std::vector<dbStatement> statements;
    size_t start = 0;
    size_t counted = 0;  // bytes before start, counted as characters in at
    size_t at = 0;
    StatementState state;
    auto finish = [&](size_t end) {
        if (state.HasWords()) {
            while (start < end && IsBlank(bytes[start]))
                ++start;
            at += dbText(bytes.substr(counted, start - counted)).length();
            counted = start;
            statements.push_back({dbText(bytes.substr(start, end - start)), at});
        }
        state = StatementState();
    };
    for (const Token& token : Tokens(bytes)) {
        if (token.type == TokenType::Semicolon && !state.InBody()) {
            finish(token.offset);
            start = token.offset + token.length;
            continue;
        }
        state.Add(token);
    }
    finish(bytes.size());
    return statements;
}

dbStatementClass ClassifyStatement(const wxString& statement)
{
    struct Rule {
        const char* word;
        bool clearsTable, schemaChanged, isQuery;
    };
    static const Rule kRules[] = {
        {"insert", false, false, false},
        {"select", true, false, true},
        {"update", false, false, false},
        {"create table", true, true, false},
        {"create view", true, true, false},
        {"delete", false, false, false},
        {"drop table", true, true, false},
    };
    // A comment saying "select" or "drop table" says nothing of the statement.
    const std::string bytes = dbBytes(statement);
    std::string words;
    for (const Token& token : Tokens(bytes))
        if (token.type != TokenType::Comment)
            words += bytes.substr(token.offset, token.length);
    const wxString lower = dbText(words).Lower();
    dbStatementClass result;
    for (const Rule& rule : kRules) {
        if (lower.find(rule.word) == wxString::npos)
            continue;
        result.m_recognised = true;
        result.m_clearsTable |= rule.clearsTable;
        result.m_schemaChanged |= rule.schemaChanged;
        result.m_isQuery |= rule.isQuery;
    }
    return result;
}

bool IsPlainQuery(const wxString& statement)
{
    for (const Token& token : Tokens(dbBytes(statement))) {
        if (token.type == TokenType::Space || token.type == TokenType::Comment)
            continue;
        return IsKeyword(token, Keyword::Select);
    }
    return false;
}

dbSchemaChange SchemaChangeOf(const wxString& statement)
{
    const std::string bytes = dbBytes(statement);
    std::vector<Token> words;
    for (const Token& token : Tokens(bytes))
        if (token.type != TokenType::Space && token.type != TokenType::Comment)
            words.push_back(token);
    auto isWord = [&](size_t i, const char* word) {
        return i < words.size() && v2::SameName(v2::TokenText(bytes, words[i]), word);
    };
    dbSchemaChange change;
    if (words.empty() || (!IsKeyword(words[0], Keyword::Create) && !IsKeyword(words[0], Keyword::Drop)))
        return change;
    change.m_creates = IsKeyword(words[0], Keyword::Create);
    size_t i = 1;
    while (change.m_creates && i < words.size()
           && (IsKeyword(words[i], Keyword::Temp) || IsKeyword(words[i], Keyword::Unique)))
        ++i;
    static const std::pair<Keyword, const char*> kKinds[] = {
        {Keyword::Table, "table"}, {Keyword::View, "view"}, {Keyword::Index, "index"}, {Keyword::Trigger, "trigger"}};
    const char* kind = nullptr;
    for (const auto& known : kKinds)
        if (i < words.size() && IsKeyword(words[i], known.first))
            kind = known.second;
    if (!kind)
        return change;
    ++i;
    if (isWord(i, "if")) {
        i += IsKeyword(words[i + 1 < words.size() ? i + 1 : i], Keyword::Not) ? 2 : 1;
        if (!isWord(i, "exists"))
            return change;
        ++i;
    }
    // A name of another database's object: the name after the dot.
    if (i + 2 < words.size() && words[i + 1].type == TokenType::Dot)
        i += 2;
    if (i >= words.size()
        || (words[i].type != TokenType::Id && words[i].type != TokenType::String && words[i].type != TokenType::Keyword))
        return change;
    change.m_kind = kind;
    change.m_name = dbText(v2::TokenValue(bytes, words[i]));
    return change;
}
