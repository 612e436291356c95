// Small helpers for the SQL that the version-2 layer runs on the working copy itself.
#pragma once

#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace v2 {

// A name as a double-quoted SQL identifier, inner quotes doubled.
std::string QuoteName(const std::string& name);

// A text as a single-quoted SQL literal, inner quotes doubled.
std::string QuoteText(const std::string& text);

// Bytes as a BLOB literal: X'...', two hexadecimal digits a byte.
std::string QuoteBlob(const std::string& bytes);

// A prepared statement, finalized with the object.
class PreparedQuery {
public:
    PreparedQuery() = default;
    ~PreparedQuery();
    PreparedQuery(const PreparedQuery&) = delete;
    PreparedQuery& operator=(const PreparedQuery&) = delete;

    // False, with the engine's message, when sql does not compile.
    bool Prepare(sqlite3* db, const std::string& sql, std::string& error);
    sqlite3_stmt* Get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// Runs sql (any number of statements); false, with the engine's message, when one fails.
bool ExecSql(sqlite3* db, const std::string& sql, std::string& error);

// A result column's text, empty for NULL.
std::string ColumnText(sqlite3_stmt* statement, int column);

// A result column's value as an SQL literal: NULL, a number as SQLite 3 prints it, a
// quoted text, or X'...' for a blob.
std::string SqlLiteral(sqlite3_stmt* statement, int column);

// Runs sql and hands each row to visit, which returns false to stop. False, with the
// engine's message, when the query fails (or visit stopped it).
bool EachRow(sqlite3* db, const std::string& sql, std::string& error, const std::function<bool(sqlite3_stmt*)>& visit);

} // namespace v2
