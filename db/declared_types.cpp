/*
 * Cuts a CREATE TABLE text into tokens and picks out the column names with their types, spelled as
 * in the text. DeclaredColumns pulls tokens one by one from a Tokens reader, first up to the
 * opening parenthesis, then definition by definition, and the keyword tests decide where a type
 * stops. Types are copied from the source by token offsets, so blanks and comments between their
 * words stay in. A text that ends before the list is closed gives no columns.
 */
#include "db/declared_types.h"

#include <cctype>
#include <cstring>

namespace {

// begin and end are byte offsets into the SQL text, end being one past the token. Quotes lie
// inside that range though text leaves them out.
struct Token {
    enum Kind { Word, Quoted, Number, Open, Close, Comma, Other, End } kind;
    size_t begin;
    size_t end;
    std::string text;  // a word or a quoted name without its quotes
};

class Tokens {
public:
    explicit Tokens(const std::string& sql) : m_sql(sql) {}

    Token Next()
    {
        SkipBlanks();
        Token t{Token::End, m_pos, m_pos, ""};
        if (m_pos >= m_sql.size())
            return t;
        const char c = m_sql[m_pos];
        if (c == '"' || c == '\'' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            size_t i = m_pos + 1;
            while (i < m_sql.size()) {
                if (m_sql[i] == close) {
                    // A doubled quote stands for one character of the name: "a""b" gives a"b.
                    // Brackets have no such escape, so the first ] ends the name.
                    if (close != ']' && i + 1 < m_sql.size() && m_sql[i + 1] == close) {
                        t.text += close;
                        i += 2;
                        continue;
                    }
                    break;
                }
                t.text += m_sql[i++];
            }
            t.kind = Token::Quoted;
            // Without a closing quote the name takes the rest of the text, and the next call
            // returns End.
            m_pos = i < m_sql.size() ? i + 1 : i;
        } else if (IsWordChar(c) && !std::isdigit(static_cast<unsigned char>(c))) {
            while (m_pos < m_sql.size() && IsWordChar(m_sql[m_pos]))
                t.text += m_sql[m_pos++];
            t.kind = Token::Word;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-') {
            // A sign joins the digits after it, so -1.5 is one token. 1e-5 comes out as two, 1e
            // and -5.
            ++m_pos;
            while (m_pos < m_sql.size() && (IsWordChar(m_sql[m_pos]) || m_sql[m_pos] == '.'))
                ++m_pos;
            t.kind = Token::Number;
        } else {
            t.kind = c == '(' ? Token::Open : c == ')' ? Token::Close : c == ',' ? Token::Comma : Token::Other;
            ++m_pos;
        }
        t.end = m_pos;
        return t;
    }

private:
    static bool IsWordChar(char c)
    {
        // Bytes from 0x80 up count as word characters, which keeps UTF-8 names whole.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'
            || static_cast<unsigned char>(c) >= 0x80;
    }

    void SkipBlanks()
    {
        while (m_pos < m_sql.size()) {
            if (std::isspace(static_cast<unsigned char>(m_sql[m_pos]))) {
                ++m_pos;
            } else if (m_sql.compare(m_pos, 2, "--") == 0) {
                const size_t eol = m_sql.find('\n', m_pos);
                m_pos = eol == std::string::npos ? m_sql.size() : eol + 1;
            } else if (m_sql.compare(m_pos, 2, "/*") == 0) {
                const size_t close = m_sql.find("*/", m_pos + 2);
                m_pos = close == std::string::npos ? m_sql.size() : close + 2;
            } else {
                break;
            }
        }
    }

    // A reference, so the string must outlive the reader.
    const std::string& m_sql;
    size_t m_pos = 0;
};

// Ignores the case of word only; keyword must be given in capitals.
bool SameWord(const std::string& word, const char* keyword)
{
    if (word.size() != std::strlen(keyword))
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != keyword[i])
            return false;
    return true;
}

bool StartsConstraint(const std::string& word)
{
    static const char* const kWords[] = {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                                         "COLLATE", "REFERENCES", "GENERATED", "AS", "ON"};
    for (const char* keyword : kWords)
        if (SameWord(word, keyword))
            return true;
    return false;
}

// Tested on unquoted words only: a column named "check" in quotes is still a column.
bool StartsTableConstraint(const std::string& word)
{
    return SameWord(word, "CONSTRAINT") || SameWord(word, "PRIMARY") || SameWord(word, "UNIQUE")
        || SameWord(word, "CHECK") || SameWord(word, "FOREIGN");
}

} // namespace

std::vector<dbDeclaredColumn> DeclaredColumns(const std::string& createSql)
{
    std::vector<dbDeclaredColumn> columns;
    Tokens tokens(createSql);
    Token t = tokens.Next();
    while (t.kind != Token::Open && t.kind != Token::End) {
        if (t.kind == Token::Word && SameWord(t.text, "AS"))
            return columns;  // CREATE TABLE ... AS SELECT: no column list
        t = tokens.Next();
    }
    if (t.kind != Token::Open)
        return columns;

    // One column definition or table constraint per comma at the outer level.
    while (true) {
        t = tokens.Next();
        if (t.kind == Token::End)
            return {};
        const bool isName = t.kind == Token::Quoted || (t.kind == Token::Word && !StartsTableConstraint(t.text));
        dbDeclaredColumn column;
        size_t typeBegin = 0;
        size_t typeEnd = 0;
        // A table constraint runs through the same loop with this off, just to find its end.
        bool inType = isName;
        if (isName)
            column.m_name = t.text;
        int depth = 0;
        while (true) {
            t = tokens.Next();
            if (t.kind == Token::End)
                return {};
            // Commas inside parentheses, as in CHECK (a IN (1, 2)), have depth above 0 and do not
            // end the definition.
            if (depth == 0 && (t.kind == Token::Comma || t.kind == Token::Close))
                break;
            if (inType) {
                const bool typeWord = (t.kind == Token::Word && !StartsConstraint(t.text)) || t.kind == Token::Quoted;
                const bool typeSize = t.kind == Token::Open && typeEnd > 0;
                if (typeWord && depth == 0) {
                    if (typeEnd == 0)
                        typeBegin = t.begin;
                    typeEnd = t.end;
                } else if (typeSize) {
                    // The size in parentheses belongs to the type.
                    int inner = 1;
                    while (inner > 0) {
                        t = tokens.Next();
                        if (t.kind == Token::End)
                            return {};
                        inner += t.kind == Token::Open ? 1 : t.kind == Token::Close ? -1 : 0;
                    }
                    // For price DECIMAL(10,2) NOT NULL the range now runs from D to the closing
                    // parenthesis, giving DECIMAL(10,2).
                    typeEnd = t.end;
                    inType = false;
                    // Skips the depth update below: inner has already counted this closing
                    // parenthesis, and counting it again would make depth -1 and miss the end of
                    // the definition.
                    continue;
                } else {
                    inType = false;
                }
            }
            depth += t.kind == Token::Open ? 1 : t.kind == Token::Close ? -1 : 0;
        }
        if (isName) {
            if (typeEnd > 0)
                column.m_type = createSql.substr(typeBegin, typeEnd - typeBegin);
            // A column without a type is added too, with m_type empty, so the order matches the
            // declaration.
            columns.push_back(column);
        }
        if (t.kind == Token::Close)
            return columns;
    }
}
