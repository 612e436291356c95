/*
 * Builds the row count line from the number of rows shown and a total whose negative values stand
 * for a count without a result.
 */
#include "grid/row_count_text.h"

wxString GroupedNumber(long long number)
{
    const wxString digits = wxString::Format("%lld", number < 0 ? -number : number);
    wxString out;
    for (size_t i = 0; i < digits.length(); ++i) {
        // A comma goes in where a multiple of three digits remains: in 52341, at i = 2 three are
        // left, giving 52,341.
        if (i > 0 && (digits.length() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return (number < 0 ? "-" : "") + out;
}

wxString RowCountText(long long shown, long long total, bool filtered)
{
    const wxString matching = filtered ? " matching" : "";
    if (shown == 0 && total == 0)
        return filtered ? "no matching rows" : "no rows";
    const wxString rows = shown == 0 ? wxString("rows 0") : "rows 1-" + GroupedNumber(shown);
    if (total == -1)
        return rows + ", counting...";
    if (total < 0)
        return rows;
    return rows + " of " + GroupedNumber(total) + matching;
}
