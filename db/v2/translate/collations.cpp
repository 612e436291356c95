// The text and numeric collations of 2.8 columns (see collations.h).
#include "db/v2/translate/collations.h"

#include <sqlite3.h>
#include <string_view>

#include "db/v2/records/table_def.h"
#include "db/v2/records/text_order.h"

namespace v2 {

namespace {

std::string_view TextOf(int size, const void* bytes)
{
    return {static_cast<const char*>(bytes), size_t(size)};
}

int TextCollation(void*, int aSize, const void* a, int bSize, const void* b)
{
    return CompareBytes(TextOf(aSize, a), TextOf(bSize, b));
}

int NumericCollation(void*, int aSize, const void* a, int bSize, const void* b)
{
    return CompareNumericTexts(TextOf(aSize, a), TextOf(bSize, b));
}

// The order of the engine's records of one text: shorter first, then bytes. Compound
// selects come out in it.
int RecordCollation(void*, int aSize, const void* a, int bSize, const void* b)
{
    return aSize != bSize ? (aSize < bSize ? -1 : 1) : CompareBytes(TextOf(aSize, a), TextOf(bSize, b));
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
        || sqlite3_create_collation(db, "v2_numeric", SQLITE_UTF8, nullptr, NumericCollation) != SQLITE_OK
        || sqlite3_create_collation(db, "v2_record", SQLITE_UTF8, nullptr, RecordCollation) != SQLITE_OK
        || sqlite3_collation_needed(db, nullptr, RegisterNeeded) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

} // namespace v2
