/*
 * Answers questions about SQL held as wxString by turning it into bytes, reading those with
 * dbSqlTokens or FindStatements, and turning the pieces back into text. Token and span offsets
 * count bytes of that local copy, so they mean nothing for the wxString itself until converted.
 * Splitting goes through SplitStatementsAt; the other functions each take a single statement and
 * read its tokens independently.
 */
#include "sql/statements.h"

#include "db/text.h"
#include "sql/statement_split.h"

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
    size_t counted = 0;  // bytes before the last statement, counted as characters in at
    size_t at = 0;
    for (const dbStatementSpan& span : FindStatements(bytes)) {
        // Spans count bytes but m_start counts characters. Only the stretch since the previous
        // start is converted, and its length added: if a character before the second statement
        // takes two bytes, a start at byte 6 becomes character 5.
        at += dbText(bytes.substr(counted, span.offset - counted)).length();
        counted = span.offset;
        statements.push_back({dbText(bytes.substr(span.offset, span.length)), at, span.ended});
    }
    return statements;
}

// The rules are not exclusive: each one found adds its flags. INSERT INTO t SELECT * FROM u
// matches both insert and select, so it is also marked as a query and clears the table.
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
    dbSqlTokens tokens(bytes);
    v2::Token token;
    // White space tokens must be kept here, since rules such as "drop table" look for the space
    // between the two words.
    while (tokens.Next(token))
        if (token.type != v2::TokenType::Comment)
            words.append(bytes, token.offset, token.length);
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
    const std::string bytes = dbBytes(statement);
    dbSqlTokens tokens(bytes);
    v2::Token token;
    while (tokens.Next(token)) {
        if (token.type == v2::TokenType::Space || token.type == v2::TokenType::Comment)
            continue;
        // The first token that is neither space nor comment decides, so a quoted "select" or a
        // leading semicolon gives false.
        return token.type == v2::TokenType::Keyword && token.keyword == v2::Keyword::Select;
    }
    return false;
}

// Walks i over the words, with spaces and comments already dropped. In CREATE UNIQUE INDEX IF NOT
// EXISTS main.ix, UNIQUE moves i to 2 for the kind, IF is word 3, NOT takes i to 5 for EXISTS, and
// the dot at 7 moves i from 6 to 8, the name ix.
dbSchemaChange SchemaChangeOf(const wxString& statement)
{
    const std::string bytes = dbBytes(statement);
    std::vector<v2::Token> words;
    dbSqlTokens tokens(bytes);
    v2::Token token;
    while (tokens.Next(token))
        if (token.type != v2::TokenType::Space && token.type != v2::TokenType::Comment)
            words.push_back(token);
    // Both helpers check the range, so a statement cut short yields false instead of reading past
    // the last word.
    auto isKeyword = [&](size_t i, v2::Keyword keyword) {
        return i < words.size() && words[i].type == v2::TokenType::Keyword && words[i].keyword == keyword;
    };
    auto isWord = [&](size_t i, const char* word) {
        return i < words.size() && v2::SameName(v2::TokenText(bytes, words[i]), word);
    };
    dbSchemaChange change;
    if (!isKeyword(0, v2::Keyword::Create) && !isKeyword(0, v2::Keyword::Drop))
        return change;
    change.m_creates = isKeyword(0, v2::Keyword::Create);
    size_t i = 1;
    while (change.m_creates && (isKeyword(i, v2::Keyword::Temp) || isKeyword(i, v2::Keyword::Unique)))
        ++i;
    static const std::pair<v2::Keyword, const char*> kKinds[] = {{v2::Keyword::Table, "table"},
                                                                 {v2::Keyword::View, "view"},
                                                                 {v2::Keyword::Index, "index"},
                                                                 {v2::Keyword::Trigger, "trigger"}};
    const char* kind = nullptr;
    for (const auto& known : kKinds)
        if (isKeyword(i, known.first))
            kind = known.second;
    if (!kind)
        return change;
    ++i;
    if (isWord(i, "if")) {
        i += isKeyword(i + 1, v2::Keyword::Not) ? 2 : 1;
        if (!isWord(i, "exists"))
            return change;
        ++i;
    }
    // A name of another database's object: the name after the dot.
    if (i + 2 < words.size() && words[i + 1].type == v2::TokenType::Dot)
        i += 2;
    if (i >= words.size()
        || (words[i].type != v2::TokenType::Id && words[i].type != v2::TokenType::String
            && words[i].type != v2::TokenType::Keyword))
        return change;
    // Kind and name are set together, after the last check. An earlier return can leave m_creates
    // true, so m_kind is what tells whether a change was found.
    change.m_kind = kind;
    change.m_name = dbText(v2::TokenValue(bytes, words[i]));
    return change;
}
