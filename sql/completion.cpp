/*
 * Works out what to offer while an SQL statement is being typed. ReadCompletionSchema collects
 * table and column names once, CompletionWordStart finds where the word at the cursor begins, and
 * CompletionWords matches that prefix against the names and the keywords. Column lists are keyed
 * by lower-case table name, so lookups must use lower case too.
 */
#include "sql/completion.h"

#include <algorithm>
#include <set>

#include "db/connection.h"
#include "db/quote.h"
#include "db/schema_names.h"
#include "db/text.h"
#include "db/v2/store/store.h"

namespace {

// Bytes from 0x80 up count as word bytes, so a UTF-8 letter of several bytes is never split.
bool IsWordByte(unsigned char c)
{
    return c == '_' || c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name a token spells: a bare word, or a quoted one without its quotes.
wxString TokenName(const std::string& bytes, const v2::Token& token)
{
    std::string text = bytes.substr(token.offset, token.length);
    if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'' || text[0] == '[')) {
        const char close = text[0] == '[' ? ']' : text[0];
        // An open token has no closing quote to drop. The loop below then halves doubled quotes:
        // "my""t" becomes my"t. It goes on after the quote it kept, so that one is not paired
        // again.
        text = text.substr(1, text.size() - (token.open ? 1 : 2));
        if (close != ']')
            for (size_t at = text.find(std::string(2, close)); at != std::string::npos;
                 at = text.find(std::string(2, close), at + 1))
                text.erase(at, 1);
    }
    return dbText(text);
}

// The tables and views the statement names, in the order it first names them.
std::vector<wxString> NamedTables(const std::string& statement, const dbCompletionSchema& schema)
{
    std::vector<wxString> named;
    for (const v2::Token& token : v2::Tokenize(statement)) {
        // Keywords are let through because a table may bear a keyword's name; the schema lookup
        // below decides.
        if (token.type != v2::TokenType::Id && token.type != v2::TokenType::String
            && token.type != v2::TokenType::Keyword)
            continue;
        const wxString name = TokenName(statement, token).Lower();
        if (schema.m_columns.count(name) && std::find(named.begin(), named.end(), name) == named.end())
            named.push_back(name);
    }
    return named;
}

} // namespace

dbCompletionSchema ReadCompletionSchema(dbConnection* connection)
{
    dbCompletionSchema schema;
    for (const dbSchemaName& entry : ReadSchemaNames(connection)) {
        schema.m_tables.push_back(entry.m_name);
        // Makes the entry even when FindTable gives nothing, so a table without known columns is
        // still recognised in a statement.
        std::vector<wxString>& columns = schema.m_columns[entry.m_name.Lower()];
        if (const dbTableInfo* info = connection->FindTable(entry.m_name))
            for (const dbColumnInfo& column : info->m_columns)
                columns.push_back(column.m_name);
    }
    return schema;
}

bool NeedsQuoting(const wxString& name, const std::vector<wxString>& keywords)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return true;
    for (wxUniChar c : name)
        if (!c.IsAscii() || !IsWordByte(static_cast<unsigned char>(c.GetValue())))
            return true;
    const wxString upper = name.Upper();
    // Only the name is raised to capitals, so keywords must hold capitals already: Order is found
    // as ORDER and gets quoted.
    return std::find(keywords.begin(), keywords.end(), upper) != keywords.end();
}

size_t CompletionWordStart(const std::string& bytes, size_t offset)
{
    // Both offsets count bytes, not characters; one past the end is taken as the end.
    size_t start = std::min(offset, bytes.size());
    while (start > 0 && IsWordByte(static_cast<unsigned char>(bytes[start - 1])))
        --start;
    if (start > 0 && bytes[start - 1] == '"')
        --start;
    return start;
}

std::vector<wxString> CompletionWords(const wxString& prefix, const std::string& statement,
                                      const dbCompletionSchema& schema, const std::vector<wxString>& keywords)
{
    const bool quoted = prefix.StartsWith("\"");
    const wxString typed = (quoted ? prefix.Mid(1) : prefix).Lower();
    std::vector<wxString> words;
    std::set<wxString> offered;
    auto offer = [&](const wxString& name, bool isName) {
        if (!name.Lower().StartsWith(typed))
            return;
        const wxString word = isName && (quoted || NeedsQuoting(name, keywords)) ? QuoteSqlName(name) : name;
        // Duplicates are judged by the final spelling, and the first offer keeps its place. The
        // calls below therefore set the ranking: columns of the tables named, tables, other
        // columns, keywords.
        if (offered.insert(word).second)
            words.push_back(word);
    };
    const std::vector<wxString> named = NamedTables(statement, schema);
    for (const wxString& table : named)
        for (const wxString& column : schema.m_columns.at(table))
            offer(column, true);
    for (const wxString& table : schema.m_tables)
        offer(table, true);
    for (const auto& table : schema.m_columns)
        if (std::find(named.begin(), named.end(), table.first) == named.end())
            for (const wxString& column : table.second)
                offer(column, true);
    if (!quoted) {
        // Keywords follow the typing: "sel" gets them in small letters, while "Sel" or an empty
        // prefix gets them as listed.
        const bool lower = !typed.empty() && prefix == typed;
        for (const wxString& keyword : keywords)
            offer(lower ? keyword.Lower() : keyword, false);
    }
    return words;
}
