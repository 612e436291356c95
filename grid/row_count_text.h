// The line under the Data page's grid that tells which rows show and how many there are.
#pragma once

#include <wx/string.h>

// A count with a comma between each group of three digits: 52,341.
wxString GroupedNumber(long long number);

// "rows 1-100 of 52,341", "rows 1-17 of 17 matching" with a filter; total -1 while
// the rows are being counted ("rows 1-100, counting..."), -2 when they could not be.
wxString RowCountText(long long shown, long long total, bool filtered);
