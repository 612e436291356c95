/*
 * Cuts SQL text into statements in one pass over its tokens. FindStatements pulls each token from
 * dbSqlTokens and feeds it to a StatementState, which answers two things in return: whether a
 * semicolon lies inside a trigger's body, and whether the next token's keyword is worth looking
 * up. The state starts afresh after each cut. StatementAt runs the same pass and then picks one
 * span by byte offset.
 */
#include "sql/statement_split.h"

namespace {

using v2::Keyword;
using v2::Token;
using v2::TokenType;

bool IsKeyword(const Token& token, Keyword keyword)
{
    return token.type == TokenType::Keyword && token.keyword == keyword;
}

// Where a statement stands while its tokens are read: the semicolons of a trigger's
// body, up to its END, belong to the statement.
class StatementState {
public:
    // In CREATE TEMP TRIGGER, word 1 sets m_creates, TEMP as word 2 keeps it and TRIGGER as word 3
    // sets m_trigger. In CREATE TABLE, word 2 clears m_creates, so no later word can open a body.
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
            // The word right after TRIGGER is the trigger's name, even if it reads as BEGIN: with
            // TRIGGER as word 2, only word 4 or later can open the body.
            m_triggerWord = m_words;
        } else if (m_trigger && !m_inBody && !m_bodyDone && m_words > m_triggerWord + 1
                   && IsKeyword(token, Keyword::Begin)) {
            m_inBody = true;
        } else if (m_inBody && IsKeyword(token, Keyword::Case)) {
            ++m_cases;
        } else if (m_inBody && IsKeyword(token, Keyword::End)) {
            if (m_cases > 0) {
                // This END closes a CASE; the body ends at an END met with no CASE open.
                --m_cases;
            } else {
                m_inBody = false;
                m_bodyDone = true;
            }
        }
    }

    bool HasWords() const { return m_words > 0; }
    bool InBody() const { return m_inBody; }
    // Whether the next word's keyword matters: only in CREATE [TEMP] TRIGGER, so the
    // words of every other statement need not be looked up.
    bool WantsKeywords() const { return m_words == 0 || m_creates || m_trigger; }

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

bool dbSqlTokens::Next(Token& token, bool keywords)
{
    if (m_offset >= m_text.size())
        return false;
    v2::ReadTokenAt(m_text, m_offset, token, keywords);
    if (token.type == TokenType::Illegal && m_text[m_offset] == '`') {
        // A name `a;b` starting at offset 4 closes at 8 and gets length 5, so the semicolon in it
        // cuts nothing.
        const size_t close = m_text.find('`', m_offset + 1);
        const size_t end = close == std::string::npos ? m_text.size() : close + 1;
        token = {TokenType::Id, Keyword::None, m_offset, end - m_offset};
    }
    m_offset += token.length;
    return true;
}

std::vector<dbStatementSpan> FindStatements(const std::string& text)
{
    std::vector<dbStatementSpan> statements;
    size_t start = 0;
    StatementState state;
    auto finish = [&](size_t end, bool ended) {
        if (state.HasWords()) {
            // Only white space is trimmed: a comment before the first word stays in the span.
            while (start < end && IsBlank(text[start]))
                ++start;
            statements.push_back({start, end - start, ended});
        }
        state = StatementState();
    };
    dbSqlTokens tokens(text);
    Token token;
    while (tokens.Next(token, state.WantsKeywords())) {
        if (token.type == TokenType::Semicolon && !state.InBody()) {
            finish(token.offset, true);
            start = token.offset + token.length;
            continue;
        }
        state.Add(token);
    }
    finish(text.size(), false);
    return statements;
}

bool StatementAt(const std::string& text, size_t offset, dbStatementSpan& span)
{
    const std::vector<dbStatementSpan> statements = FindStatements(text);
    if (statements.empty())
        return false;
    auto stop = [](const dbStatementSpan& statement) { return statement.offset + statement.RunLength(); };
    span = statements.front();
    for (const dbStatementSpan& each : statements) {
        if (each.offset > offset)
            break;
        span = each;
        // The end is inclusive: in "a;b", offset 2 is just after the first semicolon and also
        // where b starts, and the first statement wins.
        if (offset <= stop(each))
            break;
    }
    span.length = span.RunLength();
    span.ended = false;  // its length holds the semicolon
    return true;
}
