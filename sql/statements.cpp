#include "sql/statements.h"

#include "db/text.h"
#include "sql/statement_split.h"

std::vector<dbStatement> SplitStatements(const wxString& text)
{
    const std::string bytes = dbBytes(text);
    std::vector<dbStatement> statements;
    for (const dbStatementSpan& span : FindStatements(bytes))
        statements.push_back({dbText(bytes.substr(span.offset, span.length)), span.ended});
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
    dbSqlTokens tokens(bytes);
    v2::Token token;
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
        return token.type == v2::TokenType::Keyword && token.keyword == v2::Keyword::Select;
    }
    return false;
}
