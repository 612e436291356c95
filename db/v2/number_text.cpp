#include "db/v2/number_text.h"

#include <charconv>

namespace v2 {

namespace {

constexpr int kRealDigits = 15;

} // namespace

std::string IntegerText(int64_t value)
{
    return std::to_string(value);
}

std::string RealText(double value)
{
    // to_chars matches printf's %g but never follows the process locale, whose
    // decimal comma would otherwise end up in the file.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kRealDigits);
    return std::string(buffer, result.ptr);
}

} // namespace v2
