// The two ways the 2.8 engine orders texts: as bytes, or numbers first and by value.
// Each answers below 0, 0 or above 0, like memcmp.
#pragma once

#include <string_view>

namespace v2 {

// Bytes, unsigned; a prefix sorts first.
int CompareBytes(std::string_view a, std::string_view b);

// The engine's numeric comparison of two texts: texts that look like numbers by value
// (equal exactly when the engine's conversion gives equal doubles) and before all
// other texts, which compare as bytes. Plain integers are compared without converting.
int CompareNumericTexts(std::string_view a, std::string_view b);

// The same order, always through the conversion to double.
int CompareNumericTextsByValue(std::string_view a, std::string_view b);

// Whether min() (forMax false) or max() moves on from best to candidate under the
// numeric or the byte order: among equal values min keeps the first, max the last.
bool ReplacesExtreme(bool forMax, bool numeric, std::string_view candidate, std::string_view best);

} // namespace v2
