// Statements translated and prepared once for their shape (see statement_cache.h).
#include "db/v2/store/statement_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

namespace {

constexpr size_t kMostShapes = 64;
constexpr size_t kLongestStatement = 4096;
constexpr size_t kMostLiterals = 9999;

// The same as the translator's rule for integers it writes bare.
bool IsPlainInteger(std::string_view digits)
{
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1))
        return false;
    return digits.size() < 10 || digits <= "2147483647";
}

// How a literal stands in the working copy's statement, which decides how it binds:
// an integer the translator writes as it is, or a text (a string, or a number whose
// text is kept, such as 007 or 1.50).
enum class Kind : char { Integer = 'i', Number = 'n', Real = 'r', Text = 's' };

Kind KindOf(const Token& token, std::string_view text)
{
    if (token.type == TokenType::Float)
        return Kind::Real;
    if (token.type == TokenType::Integer)
        return IsPlainInteger(text) ? Kind::Integer : Kind::Number;
    return Kind::Text;
}

// Whether the token is a literal of the statement's shape: a number (0 aside, which
// the translator writes as it is even after a minus), or a string in single quotes
// that is not empty.
bool IsLiteral(const Token& token, std::string_view text)
{
    return (token.type == TokenType::Integer && text != "0") || token.type == TokenType::Float
        || (token.type == TokenType::String && text[0] == '\'' && text.size() > 2);
}

// Whether what stands at [at, at + size) is a whole number, not part of a longer word.
bool StandsAlone(const std::string& sql, size_t at, size_t size)
{
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'; };
    return (at == 0 || !part(sql[at - 1])) && (at + size == sql.size() || !part(sql[at + size]));
}

// A literal of the same kind no statement holds, numbered: the shape translated with
// these shows where the literals go.
std::string StandIn(Kind kind, size_t slot)
{
    char number[8];
    std::snprintf(number, sizeof number, "%04zu", slot);
    switch (kind) {
    case Kind::Integer: return std::string("198760") + number;
    case Kind::Number: return std::string("0198760") + number;
    case Kind::Real: return std::string("198760") + number + ".5";
    case Kind::Text: break;
    }
    return std::string("tabulon~") + number + "~";
}

// What a literal of the kind is written as in the working copy's statement.
std::string Written(Kind kind, const std::string& literal)
{
    return kind == Kind::Integer ? literal : QuoteText(literal);
}

} // namespace

struct StatementCache::Kept {
    sqlite3_stmt* statement = nullptr;  // none: the shape does not keep
    Head head;
    std::vector<Kind> kinds;
    Translation translation;
    std::set<std::string> written;
    bool inUse = false;
};

StatementCache::Shape StatementCache::ShapeOf(const std::string& text, const Token* begin, const Token* end,
                                              const TranslateOptions& options)
{
    Shape shape;
    if (begin == end || end[-1].offset + end[-1].length - begin->offset > kLongestStatement)
        return shape;
    // What the statement changes, not what it selects: a query's result names and its
    // ORDER BY take its literals as they are written.
    if (!(begin->type == TokenType::Keyword
          && (begin->keyword == Keyword::Insert || begin->keyword == Keyword::Update
              || begin->keyword == Keyword::Delete || begin->keyword == Keyword::Replace)))
        return shape;
    std::string key = {char('0' + options.inTransaction), char('0' + int(options.transactionConflict)),
                       char('0' + options.fullColumnNames), char('0' + options.shortColumnNames), '\n'};
    key.reserve(key.size() + 2 * size_t(end - begin) + end[-1].offset + end[-1].length - begin->offset);
    shape.literals.reserve(8);
    for (const Token* token = begin; token != end; ++token) {
        if (token->type == TokenType::Space || token->type == TokenType::Comment)
            continue;
        if (token->type == TokenType::Variable || token->open
            || (token->type == TokenType::Keyword && token->keyword == Keyword::Select))
            return Shape();
        const std::string_view written(text.data() + token->offset, token->length);
        if (!IsLiteral(*token, written)) {
            key.append(written).push_back(' ');
            continue;
        }
        if (shape.literals.size() == kMostLiterals)
            return Shape();
        key += '\x01';
        key += char(KindOf(*token, written));
        // A string's value: what its quotes hold, a doubled quote made one.
        const std::string_view inside = written.substr(1, written.size() - 2);
        if (token->type != TokenType::String)
            shape.literals.emplace_back(written);
        else if (inside.find('\'') == std::string_view::npos)
            shape.literals.emplace_back(inside);
        else
            shape.literals.push_back(TokenValue(text, *token));
    }
    shape.key = std::move(key);
    return shape;
}

StatementCache::StatementCache() = default;

StatementCache::~StatementCache()
{
    Close();
}

void StatementCache::Close()
{
    Clear();
    for (sqlite3_stmt* statement : m_forgotten)
        sqlite3_finalize(statement);
    m_forgotten.clear();
}

bool StatementCache::Knows(const Shape& shape, Statement& statement) const
{
    const auto found = m_kept.find(shape.key);
    if (found == m_kept.end() || !found->second->statement || found->second->inUse)
        return false;
    statement.type = found->second->head.type;
    statement.conflict = found->second->head.conflict;
    return true;
}

sqlite3_stmt* StatementCache::Take(const Shape& shape, Translation& translation, std::set<std::string>& written)
{
    const auto found = m_kept.find(shape.key);
    if (found == m_kept.end() || !found->second->statement || found->second->inUse)
        return nullptr;
    Kept& kept = *found->second;
    for (size_t i = 0; i < kept.kinds.size(); ++i) {
        const std::string& literal = shape.literals[i];
        const int rc = kept.kinds[i] == Kind::Integer
            ? sqlite3_bind_int64(kept.statement, int(i + 1), std::strtoll(literal.c_str(), nullptr, 10))
            : sqlite3_bind_text(kept.statement, int(i + 1), literal.data(), int(literal.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(kept.statement);
            return nullptr;
        }
    }
    kept.inUse = true;
    translation = kept.translation;
    written = kept.written;
    return kept.statement;
}

void StatementCache::Learn(const Shape& shape, const Head& head, const std::string& statement, const Translation& translation,
                           const std::set<std::string>& written, const Translate& translate)
{
    if (shape.key.empty() || m_kept.count(shape.key) || translation.statements.size() != 1 || translation.copies
        || !translation.texts.empty())
        return;
    if (m_kept.size() >= kMostShapes)
        Clear();
    std::unique_ptr<Kept>& kept = m_kept[shape.key];
    kept.reset(new Kept);
    // The statement again with stand-ins for its literals, token for token.
    std::string probe;
    size_t slot = 0;
    std::vector<Kind> kinds;
    for (const Token& token : Tokenize(statement)) {
        const std::string text = TokenText(statement, token);
        if (!IsLiteral(token, text)) {
            probe += text;
            continue;
        }
        const Kind kind = KindOf(token, text);
        kinds.push_back(kind);
        probe += kind == Kind::Text ? QuoteText(StandIn(kind, slot)) : StandIn(kind, slot);
        ++slot;
    }
    Translation other;
    if (kinds.size() != shape.literals.size() || !translate(probe, other) || other.statements.size() != 1
        || other.copies || !other.texts.empty() || other.countsChanges != translation.countsChanges
        || other.createsUniqueIndex != translation.createsUniqueIndex)
        return;
    // Where each stand-in went becomes its parameter; the literals put there instead
    // must give the translation of the statement itself.
    std::string parameters = other.statements[0], own = parameters;
    for (size_t i = kinds.size(); i-- > 0;) {
        const std::string standIn = Written(kinds[i], StandIn(kinds[i], i));
        const std::string parameter = "?" + std::to_string(i + 1), literal = Written(kinds[i], shape.literals[i]);
        size_t places = 0;
        for (size_t at = parameters.find(standIn); at != std::string::npos; at = parameters.find(standIn, at)) {
            if (!StandsAlone(parameters, at, standIn.size()))
                return;
            parameters.replace(at, standIn.size(), parameter);
            at += parameter.size();
            ++places;
        }
        for (size_t at = own.find(standIn); at != std::string::npos; at = own.find(standIn, at)) {
            own.replace(at, standIn.size(), literal);
            at += literal.size();
        }
        if (places == 0 || parameters.find(StandIn(kinds[i], i)) != std::string::npos)
            return;
    }
    if (own != translation.statements[0]
        || sqlite3_prepare_v2(m_db, parameters.c_str(), int(parameters.size()), &kept->statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(kept->statement);
        kept->statement = nullptr;
        return;
    }
    kept->head = head;
    kept->kinds = kinds;
    kept->translation = translation;
    kept->translation.statements[0] = parameters;
    kept->written = written;
}

void StatementCache::Finish(sqlite3_stmt* statement)
{
    for (auto& [key, kept] : m_kept)
        if (kept->statement == statement) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            kept->inUse = false;
            return;
        }
    m_forgotten.erase(statement);
    sqlite3_finalize(statement);
}

void StatementCache::Clear()
{
    for (auto& [key, kept] : m_kept) {
        if (kept->inUse)
            m_forgotten.insert(kept->statement);
        else
            sqlite3_finalize(kept->statement);
    }
    m_kept.clear();
}

} // namespace v2
