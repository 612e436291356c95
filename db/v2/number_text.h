// How a number the working copy computed is stored in a version-2 file: as the text
// the 2.8 engine prints for it, so that other programs read back what they would have
// written themselves.
#pragma once

#include <cstdint>
#include <string>

namespace v2 {

// An integer in plain decimal.
std::string IntegerText(int64_t value);

// A real with at most 15 significant digits and no trailing zeros or point ("%.15g"
// in the C locale): 1.0/3 is "0.333333333333333", 5.0 is "5", 1e20 is "1e+20".
std::string RealText(double value);

} // namespace v2
