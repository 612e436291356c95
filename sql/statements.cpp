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

std::vector<dbStatementSpan> StatementSpans(const std::string& bytes)
{
    std::vector<dbStatementSpan> spans;
    size_t start = 0;
    StatementState state;
    auto finish = [&](size_t end, size_t stop) {
        if (state.HasWords()) {
            while (start < end && IsBlank(bytes[start]))
                ++start;
            spans.push_back({start, end, stop});
        }
        state = StatementState();
    };
    for (const Token& token : Tokens(bytes)) {
        if (token.type == TokenType::Semicolon && !state.InBody()) {
            finish(token.offset, token.offset + token.length);
            start = token.offset + token.length;
            continue;
        }
        state.Add(token);
    }
    finish(bytes.size(), bytes.size());
    return spans;
}

std::vector<wxString> SplitStatements(const wxString& text)
{
    const std::string bytes = dbBytes(text);
    std::vector<wxString> statements;
    for (const dbStatementSpan& span : StatementSpans(bytes))
        statements.push_back(dbText(bytes.substr(span.m_begin, span.m_end - span.m_begin)));
    return statements;
}

bool StatementAt(const std::string& bytes, size_t offset, dbStatementSpan& span)
{
    const std::vector<dbStatementSpan> spans = StatementSpans(bytes);
    if (spans.empty())
        return false;
    span = spans.front();
    for (const dbStatementSpan& each : spans) {
        if (each.m_begin > offset)
            break;
        span = each;
        if (offset <= each.m_stop)
            break;
    }
    return true;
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
