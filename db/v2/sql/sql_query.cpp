// Helpers for the SQL the layer runs on the working copy (see sql_query.h).
#include "db/v2/sql/sql_query.h"

#include <sqlite3.h>

namespace v2 {

namespace {

// Builds SQL literals and runs statements through the SQLite 3 C API. The quoting functions double
// the quote character inside a text, so it cannot end the literal early. EachRow steps a
// PreparedQuery and hands its statement to the visitor, which can read values with ColumnText or
// SqlLiteral.
std::string Quoted(const std::string& text, char quote)
{
    std::string out(1, quote);
    for (char c : text) {
        if (c == quote)
            out += quote;
        out += c;
    }
    return out + quote;
}

} // namespace

std::string QuoteName(const std::string& name)
{
    return Quoted(name, '"');
}

std::string QuoteText(const std::string& text)
{
    return Quoted(text, '\'');
}

std::string QuoteBlob(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "X'";
    // Two digits a byte, plus the X and the two quotes.
    out.reserve(bytes.size() * 2 + 3);
    // The unsigned type keeps byte >> 4 within 0 to 15 for bytes of 128 and more; 0xAF gives A,
    // then F.
    for (unsigned char byte : bytes) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out + "'";
}

PreparedQuery::~PreparedQuery()
{
    sqlite3_finalize(m_statement);
}

bool PreparedQuery::Prepare(sqlite3* db, const std::string& sql, std::string& error)
{
    // Frees the statement of an earlier Prepare, so one object can be used again; finalizing null
    // does nothing.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_statement, nullptr) == SQLITE_OK)
        return true;
    error = sqlite3_errmsg(db);
    return false;
}

bool ExecSql(sqlite3* db, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The message is copied before it is freed, and the connection's own message stands in when
    // sqlite3_exec set none.
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its byte count. Passing the length keeps zero bytes inside the text.
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(statement, column)))
                : std::string();
}

bool EachRow(sqlite3* db, const std::string& sql, std::string& error, const std::function<bool(sqlite3_stmt*)>& visit)
{
    PreparedQuery query;
    if (!query.Prepare(db, sql, error))
        return false;
    int rc;
    while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW)
        if (!visit(query.Get()))
            return false;
    if (rc == SQLITE_DONE)
        return true;
    error = sqlite3_errmsg(db);
    return false;
}

} // namespace v2

namespace v2 {

std::string SqlLiteral(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_TEXT:
        return QuoteText(ColumnText(statement, column));
    case SQLITE_BLOB: {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        // SQLite returns a null pointer for a blob of no bytes, which becomes X''.
        return QuoteBlob(std::string(bytes ? bytes : "", size_t(sqlite3_column_bytes(statement, column))));
    }
    default:
        return ColumnText(statement, column);
    }
}

} // namespace v2
