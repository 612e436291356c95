// How numbers become text in a version-2 database: the texts the 2.8 engine prints,
// so that stored values and query results read exactly as that engine gives them.
#pragma once

#include <cstdint>
#include <string>

namespace v2 {

// An integer in plain decimal.
std::string IntegerText(int64_t value);

// A real as the engine's own formatter prints it: like "%.15g" (for 15 digits), but
// rounded the engine's way, which differs from the C library on about one value in
// fifteen (100000000000000.5 is "100000000000001"). No trailing zeros or point; -0.0
// is "0", a NaN "0", an infinity "NaN". Never follows the process locale.
std::string RealText(double value, int significantDigits = 15);

} // namespace v2
