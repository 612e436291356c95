// Numbers as the 2.8 engine reads and prints them (see number_text.h).
#include "db/v2/records/number_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace v2 {

namespace {

// Beyond this decimal exponent the engine gives up: what an infinity prints.
constexpr int kExponentLimit = 350;
// The engine takes no more digits from the value than this; the rest print as 0.
constexpr int kMaxValueDigits = 16;

// Trailing zeros and then a bare point go.
void TrimFraction(std::string& out)
{
    if (out.find('.') == std::string::npos)
        return;
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
}

void AppendExponent(std::string& out, int exponent)
{
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude >= 100)
        out += char('0' + magnitude / 100);
    out += char('0' + magnitude / 10 % 10);
    out += char('0' + magnitude % 10);
}

} // namespace

std::string IntegerText(int64_t value)
{
    return std::to_string(value);
}

std::string RealText(double value, int significantDigits)
{
    // The engine worked in x87 extended precision; on x86-64 long double is that.
    static_assert(std::numeric_limits<long double>::digits == 64, "the formatter needs the x87 extended format");
    // A NaN is neither below nor above 0 and each of its digits comes out as '0'.
    if (std::isnan(value))
        return "0";
    // A whole number of up to 15 digits prints as its digits (the rounding below changes
    // none of them): results such as n % 100 or a count then cost no formatting.
    if (significantDigits == 15 && std::fabs(value) < 1e15 && value == std::floor(value))
        return IntegerText(int64_t(value));
    std::string out;
    if (value < 0) {
        out = "-";
        value = -value;
    }
    long double rest = value;
    int exponent = 0;
    if (rest > 0) {
        while (rest >= 1e8 && exponent <= kExponentLimit) {
            rest *= 1e-8;
            exponent += 8;
        }
        while (rest >= 10 && exponent <= kExponentLimit) {
            rest *= 0.1;
            exponent += 1;
        }
        while (rest < 1e-8 && exponent >= -kExponentLimit) {
            rest *= 1e8;
            exponent -= 8;
        }
        while (rest < 1 && exponent >= -kExponentLimit) {
            rest *= 10;
            exponent -= 1;
        }
        if (exponent > kExponentLimit || exponent < -kExponentLimit)
            return "NaN";
    }
    // The rounding term is built in double arithmetic, so it is not exactly 5e-15.
    double rounding = 0.5;
    for (int i = 1; i < significantDigits; ++i)
        rounding *= 0.1;
    rest += rounding;
    if (rest >= 10) {
        rest *= 0.1;
        exponent += 1;
    }
    int digitsLeft = kMaxValueDigits;
    const auto nextDigit = [&rest, &digitsLeft]() {
        if (digitsLeft <= 0)
            return '0';
        --digitsLeft;
        const int digit = int(rest);
        rest = (rest - digit) * 10;
        return char('0' + digit);
    };
    if (exponent < -4 || exponent > significantDigits - 1) {
        out += nextDigit();
        out += '.';
        for (int i = 1; i < significantDigits; ++i)
            out += nextDigit();
        TrimFraction(out);
        AppendExponent(out, exponent);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        out.append(size_t(-exponent - 1), '0');
    }
    for (int i = 0; i < significantDigits; ++i) {
        if (exponent >= 0 && i == exponent + 1)
            out += '.';
        out += nextDigit();
    }
    TrimFraction(out);
    return out;
}

} // namespace v2
