// Whether a cell of the working copy still holds what loading its stored text gave.
//
// Loading passes every stored text through the column's affinity, so "007" in an
// INTEGER column becomes 7 and "1.50" in a REAL one 1.5. A cell whose value is what
// that gives is unchanged, and a writer puts the stored bytes back instead of the
// working copy's spelling.
#pragma once

#include <cstddef>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace v2 {

enum class Affinity { Text, Numeric, Integer, Real, Blob };

// The affinity SQLite 3 gives a column of this declared type.
Affinity AffinityOf(const std::string& declaredType);

class CellMatcher {
public:
    CellMatcher();
    ~CellMatcher();
    CellMatcher(const CellMatcher&) = delete;
    CellMatcher& operator=(const CellMatcher&) = delete;

    // True when current equals what storing the text (or NULL, when stored is none)
    // in a column of that affinity gives: same type and same value, bit for bit.
    bool IsUnchanged(Affinity affinity, sqlite3_value* current, const char* stored, size_t size);

private:
    sqlite3* m_probe = nullptr;       // a private database with one column per affinity
    sqlite3_stmt* m_store = nullptr;
    sqlite3_stmt* m_load = nullptr;
};

} // namespace v2
