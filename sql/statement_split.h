// Cutting a SQL text into statements, in bytes: what Execute and tabulon-sql run one by
// one. Needs nothing of wx, so that tabulon-sql starts without it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/v2/store/store.h"

// Reads a SQL text token by token, as the 2.8 engine's tokenizer reads it, except that a
// name in backticks (which that tokenizer does not know) is one name token, up to its
// closing backtick or the end of the text. The text must outlive the reader.
class dbSqlTokens {
public:
    explicit dbSqlTokens(const std::string& text) : m_text(text) {}

    // The next token, false at the end of the text. Without keywords, a bare word is
    // always an Id.
    bool Next(v2::Token& token, bool keywords = true);

private:
    const std::string& m_text;
    size_t m_offset = 0;
};

// Where one statement lies in the text.
struct dbStatementSpan {
    size_t offset = 0;
    size_t length = 0;   // without the semicolon that ends it
    bool ended = false;  // a semicolon ends it, right after length

    // What the engine is given: the statement with its semicolon, so that it answers
    // as it does for the whole text (a statement cut short is "near \";\"").
    size_t RunLength() const { return length + (ended ? 1 : 0); }
};

// The statements of text: cut at each semicolon that ends a statement, one outside
// string literals, quoted names ("...", [...], `...`), comments and the body of CREATE
// TRIGGER. Each statement is kept as typed from its first character that is no white
// space, without its semicolon. A piece of only white space and comments is no
// statement. What is left open at the end of the text (a string, a comment, a
// trigger's body) is the last statement, for the engine to report.
std::vector<dbStatementSpan> FindStatements(const std::string& text);

// The statement at offset of text: the one that holds it (from its first character to
// just after its semicolon), else the one before it, else the first; false when the
// text holds none. The span takes in the statement's semicolon, when it has one.
bool StatementAt(const std::string& text, size_t offset, dbStatementSpan& span);
