#include "db/v2/collations.h"

#include <cstring>
#include <sqlite3.h>

#include "db/v2/index_key.h"
#include "db/v2/table_def.h"

namespace v2 {

namespace {

// Bytes, unsigned; a prefix sorts first.
int TextCollation(void*, int aSize, const void* a, int bSize, const void* b)
{
    const int common = aSize < bSize ? aSize : bSize;
    const int order = common > 0 ? std::memcmp(a, b, size_t(common)) : 0;
    return order != 0 ? order : aSize - bSize;
}

// Numbers (values that look like one to the 2.8 engine) by value and before all
// other texts, which compare as bytes.
int NumericCollation(void*, int aSize, const void* a, int bSize, const void* b)
{
    const std::string_view x(static_cast<const char*>(a), size_t(aSize));
    const std::string_view y(static_cast<const char*>(b), size_t(bSize));
    const bool xNumber = LooksLikeNumber(x);
    const bool yNumber = LooksLikeNumber(y);
    if (xNumber && yNumber) {
        const double u = TextToNumber(x);
        const double v = TextToNumber(y);
        return u < v ? -1 : u > v ? 1 : 0;
    }
    if (xNumber != yNumber)
        return xNumber ? -1 : 1;
    return TextCollation(nullptr, aSize, a, bSize, b);
}

void RegisterNeeded(void*, sqlite3* db, int encoding, const char* name)
{
    if (encoding != SQLITE_UTF8 || !name)
        return;
    // A failure leaves SQLite 3's own "no such collation sequence" error in place.
    sqlite3_create_collation(db, name, SQLITE_UTF8, nullptr,
                             IsTextType(name) ? TextCollation : NumericCollation);
}

} // namespace

bool RegisterCollations(sqlite3* db, std::string& error)
{
    if (sqlite3_create_collation(db, "TEXT", SQLITE_UTF8, nullptr, TextCollation) != SQLITE_OK
        || sqlite3_create_collation(db, "NUMERIC", SQLITE_UTF8, nullptr, NumericCollation) != SQLITE_OK
        || sqlite3_collation_needed(db, nullptr, RegisterNeeded) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

} // namespace v2
