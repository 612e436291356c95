// The text that Copy puts on the clipboard.
#pragma once

#include <optional>
#include <vector>
#include <wx/string.h>

// One line per row, values separated by tabs, each exactly as stored; NULL as
// nothing. A single value goes out as it is. Among several, a value holding a tab,
// a line break or a double quote goes between double quotes (its own doubled), as
// spreadsheets read it, so that the rows and columns stay apart.
using dbCopiedRows = std::vector<std::vector<std::optional<wxString>>>;
wxString TabSeparatedText(const dbCopiedRows& rows);
