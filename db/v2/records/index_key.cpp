// Encoding index keys in the 2.8 engine's order (see index_key.h).
#include "db/v2/records/index_key.h"

#include "db/v2/pages/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace v2 {

namespace {

// Field type markers: under byte order NULL < number < text.
constexpr char kNullMarker = 'a';
constexpr char kNumberMarker = 'b';
constexpr char kTextMarker = 'c';

constexpr char kSortableDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|~";
constexpr int kMaxMantissaDigits = 10;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips a run of digits from pos; false when there is none.
bool SkipDigits(std::string_view text, size_t& pos)
{
    const size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return pos > start;
}

} // namespace

bool LooksLikeNumber(std::string_view text)
{
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    if (!SkipDigits(text, pos))
        return false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        if (!SkipDigits(text, pos))
            return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        if (!SkipDigits(text, pos))
            return false;
    }
    return pos == text.size();
}

double TextToNumber(std::string_view text)
{
    // Every step rounds to the x87 extended format, as the engine's arithmetic did;
    // long double is that format on x86-64.
    static_assert(std::numeric_limits<long double>::digits == 64, "keys need the x87 extended format for long double");
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Up to 18 digits and nothing after them: the extended steps are exact, and so is
    // the integer, which rounds to the same double.
    uint64_t whole = 0;
    size_t end = pos;
    while (end < text.size() && end - pos < 19 && IsDigit(text[end]))
        whole = whole * 10 + uint64_t(text[end++] - '0');
    if (end == text.size() && end > pos && end - pos <= 18)
        return negative ? -double(whole) : double(whole);
    long double value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        value = value * 10 + (text[pos] - '0');
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        long double divisor = 1;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            value = value * 10 + (text[pos] - '0');
            divisor *= 10;
        }
        value /= divisor;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        // The engine kept the exponent in a 32-bit int; it wraps the same way here.
        uint32_t digits = 0;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos)
            digits = digits * 10 + uint32_t(text[pos] - '0');
        int32_t exponent = int32_t(digits);
        long double scale = 1;
        const long double nearest1e64 = 1e64;  // the double nearest 1e64, as the engine used it
        // Once the scale is infinite it stays so: stop early on absurd exponents.
        while (exponent >= 64 && !std::isinf(scale)) {
            scale *= nearest1e64;
            exponent -= 64;
        }
        while (exponent >= 16 && !std::isinf(scale)) {
            scale *= 1e16L;
            exponent -= 16;
        }
        while (exponent >= 4 && !std::isinf(scale)) {
            scale *= 1e4L;
            exponent -= 4;
        }
        while (exponent >= 1 && !std::isinf(scale)) {
            scale *= 10;
            exponent -= 1;
        }
        value = negativeExponent ? value / scale : value * scale;
    }
    return double(negative ? -value : value);
}

namespace {

void AppendSortableNumber(std::string& out, double value)
{
    // Double arithmetic: every scaling is by a power of two and exact; only adding
    // one half rounds, as in the engine.
    const bool negative = value < 0;
    out += negative ? '-' : '0';
    if (negative)
        value = -value;
    int exponent = 0;
    if (value == 0) {
        exponent = -1024;
    } else if (value < std::ldexp(0.5, -6)) {
        while (value < std::ldexp(0.5, -384) && exponent > -961) {
            value = std::ldexp(value, 384);
            exponent -= 64;
        }
        while (value < std::ldexp(0.5, -96) && exponent > -1009) {
            value = std::ldexp(value, 96);
            exponent -= 16;
        }
        while (value < std::ldexp(0.5, -24) && exponent > -1021) {
            value = std::ldexp(value, 24);
            exponent -= 4;
        }
        while (value < std::ldexp(0.5, -6) && exponent > -1024) {
            value = std::ldexp(value, 6);
            exponent -= 1;
        }
    } else if (value >= 0.5) {
        while (value >= std::ldexp(0.5, 378) && exponent < 960) {
            value = std::ldexp(value, -384);
            exponent += 64;
        }
        while (value >= std::ldexp(0.5, 90) && exponent < 1008) {
            value = std::ldexp(value, -96);
            exponent += 16;
        }
        while (value >= std::ldexp(0.5, 18) && exponent < 1020) {
            value = std::ldexp(value, -24);
            exponent += 4;
        }
        while (value >= 0.5 && exponent < 1023) {
            value = std::ldexp(value, -6);
            exponent += 1;
        }
    }
    if (negative) {
        exponent = -exponent;
        value = -value;
    }
    exponent += 1024;
    value += 0.5;
    if (exponent >= 2048 || value >= 1.0) {
        out += "~~~~~~~~~~~~";
        return;
    }
    out += kSortableDigits[exponent / 64];
    out += kSortableDigits[exponent % 64];
    for (int i = 0; i < kMaxMantissaDigits && value > 0; ++i) {
        value *= 64;
        const int digit = int(value);
        out += kSortableDigits[digit];
        value -= digit;
    }
}

} // namespace

std::string SortableNumber(double value)
{
    std::string out;
    AppendSortableNumber(out, value);
    return out;
}

void AppendIndexKeyNumber(std::string& key, double value)
{
    key += kNumberMarker;
    AppendSortableNumber(key, value);
    key += '\0';
}

void AppendIndexKeyField(std::string& key, std::string_view storedField, bool isTextColumn)
{
    if (storedField.empty()) {
        key += kNullMarker;
        key += '\0';
        return;
    }
    // The engine sees the value as a C string; a text key keeps the field's bytes as
    // stored, which is the value and its zero (odd fields written with an explicit
    // length may lack it or hold inner zeros: they are kept as they are).
    const std::string_view value = storedField.substr(0, std::min(storedField.find('\0'), storedField.size()));
    if (!isTextColumn && LooksLikeNumber(value)) {
        AppendIndexKeyNumber(key, TextToNumber(value));
        return;
    }
    key += kTextMarker;
    key.append(storedField.data(), storedField.size());
}

void AppendRowKey(std::string& key, int32_t rowid)
{
    uint8_t bytes[kRowKeySize];
    EncodeRowKey(bytes, rowid);
    key.append(reinterpret_cast<const char*>(bytes), kRowKeySize);
}

} // namespace v2

namespace v2 {

namespace {

int SortableDigit(char c)
{
    const char* at = std::char_traits<char>::find(kSortableDigits, 64, c);
    return at ? int(at - kSortableDigits) : -1;
}

// The value of a sortable number text: the sign, two exponent digits (mirrored for
// a negative number) and the mantissa digits of r + 0.5.
bool SortableNumberValue(std::string_view text, double& value)
{
    if (text.size() < 3 || (text[0] != '0' && text[0] != '-'))
        return false;
    const bool negative = text[0] == '-';
    if (!negative && text.substr(1) == "~~~~~~~~~~~~") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    const int high = SortableDigit(text[1]), low = SortableDigit(text[2]);
    if (high < 0 || low < 0)
        return false;
    const int exponent = (high * 64 + low - 1024) * (negative ? -1 : 1);
    double mantissa = 0;
    for (size_t i = text.size(); i-- > 3;) {
        const int digit = SortableDigit(text[i]);
        if (digit < 0)
            return false;
        mantissa = (mantissa + digit) / 64;
    }
    value = std::ldexp(mantissa - 0.5, 6 * exponent);
    return true;
}

} // namespace

bool ReadIndexKey(std::string_view key, std::vector<IndexKeyField>& fields, int32_t& rowid)
{
    fields.clear();
    if (key.size() < kRowKeySize)
        return false;
    rowid = DecodeRowKey(reinterpret_cast<const uint8_t*>(key.data() + key.size() - kRowKeySize));
    std::string_view rest = key.substr(0, key.size() - kRowKeySize);
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return false;
        IndexKeyField field;
        const std::string_view body = rest.substr(1, end - 1);
        if (rest[0] == kNullMarker && body.empty())
            field.kind = IndexKeyField::Kind::Null;
        else if (rest[0] == kNumberMarker && SortableNumberValue(body, field.number))
            field.kind = IndexKeyField::Kind::Number;
        else if (rest[0] == kTextMarker)
            field = IndexKeyField{IndexKeyField::Kind::Text, 0, std::string(body)};
        else
            return false;
        fields.push_back(std::move(field));
        rest.remove_prefix(end + 1);
    }
    return true;
}

} // namespace v2
