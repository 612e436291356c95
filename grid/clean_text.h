// The one-line, printable form in which stored values are shown in the grids.
#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

// Tabs and line breaks become blanks, runs of blanks become one blank, and every
// character outside the printable ASCII range (codes 32 to 126) is dropped.
wxString CleanCellText(const wxString& text);

// The same clean-up on a value as the engine stores it (length bytes), appended
// to out. What it appends is plain ASCII.
void AppendCleanText(std::string& out, const char* bytes, size_t length);
