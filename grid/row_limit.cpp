/*
 * Reads the typed row limit character by character and falls back to a default for text that is no
 * number.
 */
#include "grid/row_limit.h"

#include <climits>

namespace {

const int kDefaultRowLimit = 100;

} // namespace

int ParseRowLimit(const wxString& text)
{
    wxString::const_iterator it = text.begin();
    while (it != text.end() && (*it == ' ' || *it == '\t'))
        ++it;
    bool negative = false;
    if (it != text.end() && (*it == '+' || *it == '-')) {
        negative = *it == '-';
        ++it;
    }
    if (it == text.end())
        return kDefaultRowLimit;
    long long value = 0;
    for (; it != text.end(); ++it) {
        if (*it < '0' || *it > '9')
            return kDefaultRowLimit;
        // Later digits are still checked but no longer added, so value cannot overflow:
        // 99999999999 stops at 9999999999 and ends as INT_MAX.
        if (value <= INT_MAX)
            value = value * 10 + (*it - '0');
    }
    if (negative)
        return 0;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
