#include "sql/statements.h"

namespace {

bool IsBlank(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Positions instead of copies of the rest of the text, so a text of many statements
// is split in one pass.
std::vector<wxString> SplitStatements(const wxString& text)
{
    std::vector<wxString> statements;
    size_t start = 0;
    size_t end = text.length();
    bool endTrimmed = false;  // the text up to the first ; is taken as it stands
    while (start < end) {
        const size_t semicolon = text.find(';', start);
        if (semicolon == wxString::npos || semicolon >= end) {
            statements.push_back(text.substr(start, end - start));
            break;
        }
        statements.push_back(text.substr(start, semicolon - start));
        start = semicolon + 1;
        if (!endTrimmed) {
            while (end > start && IsBlank(text[end - 1]))
                --end;
            endTrimmed = true;
        }
        while (start < end && IsBlank(text[start]))
            ++start;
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
