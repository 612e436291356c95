// The one-line form in which the schema pages show CREATE texts and names.
#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

// Tabs and line breaks become blanks, runs of blanks become one blank, and control
// characters (codes below 32 and 127) are dropped. Characters outside ASCII stay,
// bytes that are not UTF-8 as the Latin-1 characters they spell.
wxString CleanCellText(const wxString& text);

// The same clean-up on a value as the engine stores it (length bytes), appended
// to out; bytes of 128 and more are appended as they are.
void AppendCleanText(std::string& out, const char* bytes, size_t length);
