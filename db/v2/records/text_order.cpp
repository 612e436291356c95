// The 2.8 engine's two text orders: bytes, and numbers first by value (see text_order.h).
#include "db/v2/records/text_order.h"

#include <cmath>
#include <cstring>

#include "db/v2/records/index_key.h"

namespace v2 {

namespace {

// More digits than this might not convert exactly, and then digit order would not be
// the order of the doubles.
constexpr size_t kMaxExactDigits = 15;

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// An integer as the engine prints one: optional '-', no leading zero, at most 15
// digits, or "0". "-0" is none: it equals "0".
bool IsPlainInteger(std::string_view text)
{
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t digits = text.size() - start;
    if (digits == 0 || digits > kMaxExactDigits)
        return false;
    if (text[start] == '0')
        return text.size() == 1;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// By sign, then number of digits, then digits: a few bytes, compared here rather than
// by a call.
int ComparePlainIntegers(std::string_view a, std::string_view b)
{
    const bool aNegative = a[0] == '-';
    const bool bNegative = b[0] == '-';
    if (aNegative != bNegative)
        return aNegative ? -1 : 1;
    int magnitudeOrder = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    for (size_t i = 0; magnitudeOrder == 0 && i < a.size(); ++i)
        magnitudeOrder = a[i] < b[i] ? -1 : a[i] > b[i] ? 1 : 0;
    return aNegative ? -magnitudeOrder : magnitudeOrder;
}

} // namespace

int CompareBytes(std::string_view a, std::string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common > 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    if (order != 0)
        return Sign(order);
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int CompareNumericTexts(std::string_view a, std::string_view b)
{
    // Index builds and sorts over large tables call this for every comparison: two plain
    // integers and equal texts (always equal values) must not convert.
    if (IsPlainInteger(a) && IsPlainInteger(b))
        return ComparePlainIntegers(a, b);
    if (a == b)
        return 0;
    return CompareNumericTextsByValue(a, b);
}

int CompareNumericTextsByValue(std::string_view a, std::string_view b)
{
    const bool aNumber = LooksLikeNumber(a);
    const bool bNumber = LooksLikeNumber(b);
    if (aNumber != bNumber)
        return aNumber ? -1 : 1;
    if (!aNumber)
        return CompareBytes(a, b);
    const double u = TextToNumber(a);
    const double v = TextToNumber(b);
    // "0e5000" converts to a NaN; it sorts after the other numbers and equals itself,
    // so that the order stays total.
    if (std::isnan(u) || std::isnan(v))
        return int(std::isnan(u)) - int(std::isnan(v));
    return u < v ? -1 : u > v ? 1 : 0;
}

bool ReplacesExtreme(bool forMax, bool numeric, std::string_view candidate, std::string_view best)
{
    const int order = numeric ? CompareNumericTexts(candidate, best) : CompareBytes(candidate, best);
    return forMax ? order >= 0 : order < 0;
}

} // namespace v2
