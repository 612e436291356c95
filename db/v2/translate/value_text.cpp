// Reading and returning 2.8 values in the working copy's functions (see value_text.h).
#include "db/v2/translate/value_text.h"

#include <cmath>
#include <limits>
#include <sqlite3.h>

#include "db/v2/records/index_key.h"
#include "db/v2/records/number_text.h"

namespace v2 {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
// return, which with the space is the C locale's white space.
bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

// Numbers are formatted into m_number, which this object owns, but a text or blob is only viewed
// in SQLite's memory, so View() must not outlive the argument. A NULL leaves m_bytes untouched:
// ask IsNull() before using View() on a reused object.
bool ValueText::Read(sqlite3_context* context, sqlite3_value* value)
{
    m_null = false;
    m_formatted = false;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        m_null = true;
        return true;
    case SQLITE_INTEGER:
        m_number = IntegerText(sqlite3_value_int64(value));
        m_formatted = true;
        return true;
    case SQLITE_FLOAT:
        m_number = RealText(sqlite3_value_double(value));
        m_formatted = true;
        return true;
    case SQLITE_TEXT: {
        // The text is fetched before its size because this call may convert the value to UTF-8,
        // and the size must be that of the converted bytes.
        const unsigned char* text = sqlite3_value_text(value);
        if (!text) {
            sqlite3_result_error_nomem(context);
            return false;
        }
        m_bytes = {reinterpret_cast<const char*>(text), size_t(sqlite3_value_bytes(value))};
        return true;
    }
    default: {
        const void* bytes = sqlite3_value_blob(value);
        const int size = sqlite3_value_bytes(value);
        // SQLite gives a null pointer for an empty blob too, so only a null with a size above 0
        // means that memory ran out.
        if (!bytes && size > 0) {
            sqlite3_result_error_nomem(context);
            return false;
        }
        m_bytes = size > 0 ? std::string_view(static_cast<const char*>(bytes), size_t(size)) : std::string_view();
        return true;
    }
    }
}

bool ReadArgumentText(sqlite3_context* context, sqlite3_value* value, ValueText& text)
{
    if (!text.Read(context, value))
        return false;
    if (text.IsNull()) {
        sqlite3_result_null(context);
        return false;
    }
    return true;
}

bool ReadOperand(sqlite3_context* context, sqlite3_value* value, Operand& operand)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        operand.kind = Operand::Kind::Null;
        return true;
    case SQLITE_INTEGER:
        operand.kind = Operand::Kind::Integer;
        operand.integer = sqlite3_value_int64(value);
        return true;
    case SQLITE_FLOAT:
        operand.kind = Operand::Kind::Real;
        operand.real = sqlite3_value_double(value);
        return true;
    default: {
        operand.kind = Operand::Kind::Real;
        // Must come before the text is read: the NaN that ResultReal marks is the text "0" and
        // would otherwise count as a plain zero.
        if (sqlite3_value_subtype(value) == kNaNSubtype) {
            operand.real = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        ValueText text;
        if (!text.Read(context, value))
            return false;
        operand.real = TextToNumber(text.View());
        return true;
    }
    }
}

int32_t WrappedInteger(std::string_view text)
{
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++pos;
    // Unsigned, because its overflow is defined to wrap: "4294967297" ends as 1, and "-1" becomes
    // 0u - 1, which is -1 again as an int32_t.
    uint32_t magnitude = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        magnitude = magnitude * 10 + uint32_t(text[pos] - '0');
    return int32_t(negative ? 0u - magnitude : magnitude);
}

int32_t CLibraryAtoi(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && IsCSpace(text[pos]))
        ++pos;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        ++pos;
    // Accumulated as a negative number, whose range is the larger one.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        const int digit = text[pos] - '0';
        // The test comes before the multiplication, which could overflow. With value at
        // -922337203685477580, a digit 8 still fits and gives exactly kMin, while a 9 saturates;
        // once at kMin, value stays there whatever digits follow.
        value = value < (kMin + digit) / 10 ? kMin : value * 10 - digit;
    }
    // kMin has no positive counterpart, so it becomes the largest int64_t instead of being
    // negated.
    if (!negative)
        value = value == kMin ? std::numeric_limits<int64_t>::max() : -value;
    // Keeps the low 32 bits: "4294967297" gives 1, a saturated positive number -1 and a saturated
    // negative one 0.
    return int32_t(uint32_t(uint64_t(value)));
}

void ResultText(sqlite3_context* context, std::string_view text)
{
    // A null pointer would make the result NULL, so an empty view without data is passed as "".
    // SQLite copies the bytes at once, which lets callers pass views of their local strings.
    sqlite3_result_text64(context, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void ResultReal(sqlite3_context* context, double value)
{
    if (!std::isnan(value)) {
        sqlite3_result_double(context, value);
        return;
    }
    // The literal outlives the call and needs no copy. The subtype marks the result already set,
    // so it comes second.
    sqlite3_result_text(context, "0", 1, SQLITE_STATIC);
    sqlite3_result_subtype(context, kNaNSubtype);
}

} // namespace v2
