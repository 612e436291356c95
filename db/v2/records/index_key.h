// Index keys of version-2 files: one encoded field per indexed column, then the row key.
//
// The bytes must be exactly those the 2.8 engine builds, or its lookups miss rows and
// its integrity check reports them missing. Under plain byte comparison the encoding
// sorts NULLs first, then numbers in numeric order, then texts in byte order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v2 {

// True when the whole text is a number to the engine: optional sign, digits,
// optionally '.' and digits, optionally 'e' or 'E', optional sign and digits.
bool LooksLikeNumber(std::string_view text);

// The engine's own text-to-number conversion, step for step in x87 extended precision,
// so that keys match bit for bit (it is not correctly rounded for large exponents).
// Reads as much of the text as has the form of a number.
double TextToNumber(std::string_view text);

// The short text whose byte order is the numeric order of the value.
std::string SortableNumber(double value);

// Appends the key field of one stored record field: its bytes as the record holds them
// (normally the value and its terminating zero; empty for NULL). Whether the column is
// a text column comes from the table definition.
void AppendIndexKeyField(std::string& key, std::string_view storedField, bool isTextColumn);

// Appends the key field of a number: an indexed INTEGER PRIMARY KEY takes its rowid.
void AppendIndexKeyNumber(std::string& key, double value);

// Appends the row key that ends every index key (and is the whole key of a table row).
void AppendRowKey(std::string& key, int32_t rowid);

// One field of an index key read back: NULL, a number (its value as the key holds
// it, so 007 reads 7) or a text.
struct IndexKeyField {
    enum class Kind { Null, Number, Text } kind = Kind::Null;
    double number = 0;
    std::string text;
};

// Splits an index key into its fields and the rowid at its end; false when the
// bytes are no such key.
bool ReadIndexKey(std::string_view key, std::vector<IndexKeyField>& fields, int32_t& rowid);

} // namespace v2
