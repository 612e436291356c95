#include "sql/statements.h"

namespace {

bool IsBlank(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

wxString TrimBlanks(const wxString& text)
{
    size_t start = 0;
    size_t end = text.length();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

} // namespace

std::vector<wxString> SplitStatements(const wxString& text)
{
    std::vector<wxString> statements;
    wxString remaining = text;
    while (!remaining.empty()) {
        const size_t semicolon = remaining.find(';');
        if (semicolon == wxString::npos) {
            statements.push_back(remaining);
            break;
        }
        statements.push_back(remaining.substr(0, semicolon));
        remaining = TrimBlanks(remaining.substr(semicolon + 1));
    }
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
    const wxString lower = statement.Lower();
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
