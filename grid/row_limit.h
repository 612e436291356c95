// The row limit typed into the Max Rows box.
#pragma once

#include <wx/string.h>

// The whole base-10 number in text, leading blanks and a sign allowed; 100 when
// the text is not such a number (empty, letters, a trailing blank), 0 for a
// negative number, and the largest int for a number beyond it.
int ParseRowLimit(const wxString& text);
