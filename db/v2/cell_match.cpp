/*
 * Decides whether a cell still has the value that SQLite makes of its stored text, by having
 * SQLite convert that text again. The constructor prepares a one-row table in a private in-memory
 * database, with one column for each affinity. IsUnchanged writes the text to all five columns at
 * once, reads the row back and compares the column its affinity picks. AffinityOf derives that
 * affinity from a declared type.
 */
#include "db/v2/cell_match.h"

#include <cstring>
#include <sqlite3.h>

namespace v2 {

namespace {

bool Holds(const std::string& upper, const char* part)
{
    return upper.find(part) != std::string::npos;
}

} // namespace

Affinity AffinityOf(const std::string& declaredType)
{
    std::string upper = declaredType;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    // SQLite 3's rules, in its order.
    if (Holds(upper, "INT"))
        return Affinity::Integer;
    // INT was tested first, so a type such as CHARINT has already become Integer.
    if (Holds(upper, "CHAR") || Holds(upper, "CLOB") || Holds(upper, "TEXT"))
        return Affinity::Text;
    if (upper.empty() || Holds(upper, "BLOB"))
        return Affinity::Blob;
    if (Holds(upper, "REAL") || Holds(upper, "FLOA") || Holds(upper, "DOUB"))
        return Affinity::Real;
    return Affinity::Numeric;
}

CellMatcher::CellMatcher()
{
    // Failures leave m_store unset; IsUnchanged then answers false, so a writer
    // writes the working copy's value, which loses nothing.
    if (sqlite3_open_v2(":memory:", &m_probe, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return;
    if (sqlite3_exec(m_probe, "CREATE TABLE probe(t TEXT, n NUMERIC, i INTEGER, r REAL, b BLOB)", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return;
    // Read back from the table: a REAL column keeps whole numbers as integers and
    // turns them into reals only when read.
    if (sqlite3_prepare_v2(m_probe, "INSERT OR REPLACE INTO probe(rowid, t, n, i, r, b) VALUES(1, ?1, ?1, ?1, ?1, ?1)",
                           -1, &m_store, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(m_probe, "SELECT t, n, i, r, b FROM probe", -1, &m_load, nullptr) != SQLITE_OK) {
        // m_store alone tells IsUnchanged that the matcher works, so it must not stay set when
        // only the second statement failed to prepare.
        sqlite3_finalize(m_store);
        m_store = nullptr;
    }
}

CellMatcher::~CellMatcher()
{
    // sqlite3_close refuses to close a connection that still has statements, so they go first.
    sqlite3_finalize(m_store);
    sqlite3_finalize(m_load);
    sqlite3_close(m_probe);
}

bool CellMatcher::IsUnchanged(Affinity affinity, sqlite3_value* current, const char* stored, size_t size)
{
    if (!m_store)
        return false;
    if (!stored)
        return sqlite3_value_type(current) == SQLITE_NULL;
    // SQLITE_STATIC makes no copy: stored must stay valid until the bindings are cleared below.
    sqlite3_bind_text(m_store, 1, stored, int(size), SQLITE_STATIC);
    const bool kept = sqlite3_step(m_store) == SQLITE_DONE;
    sqlite3_reset(m_store);
    sqlite3_clear_bindings(m_store);
    bool same = false;
    if (kept && sqlite3_step(m_load) == SQLITE_ROW) {
        // The SELECT names its columns in the order of the Affinity enumerators, so Real, which is
        // 3, reads r. Change both together.
        sqlite3_value* loaded = sqlite3_column_value(m_load, int(affinity));
        const int type = sqlite3_value_type(loaded);
        if (type == sqlite3_value_type(current)) {
            switch (type) {
            case SQLITE_INTEGER:
                same = sqlite3_value_int64(loaded) == sqlite3_value_int64(current);
                break;
            case SQLITE_FLOAT: {
                const double a = sqlite3_value_double(loaded);
                const double b = sqlite3_value_double(current);
                // Comparing bits keeps 0.0 and -0.0 apart, which == would not.
                same = std::memcmp(&a, &b, sizeof a) == 0;
                break;
            }
            default: {
                const int bytes = sqlite3_value_bytes(loaded);
                same = bytes == sqlite3_value_bytes(current)
                    && (bytes == 0 || std::memcmp(sqlite3_value_blob(loaded), sqlite3_value_blob(current), size_t(bytes)) == 0);
                break;
            }
            }
        }
    }
    sqlite3_reset(m_load);
    return same;
}

} // namespace v2
