// The Data page's filter line, turned into a condition the engine evaluates.
//
// "text" keeps the rows where any column contains the text (ASCII letters in either
// case); "column: text" the rows where that column contains it; "column OP value"
// (OP one of = != <> < <= > >=) compares the column with the value: a number as a
// number, NULL with = or != as IS NULL or IS NOT NULL, anything else (quotes around
// it optional) as a text. A name that is no column of the rows shown makes the
// whole line a text to look for.
#pragma once

#include <vector>
#include <wx/string.h>

// The WHERE condition for the filter text over the columns shown (columns[i] is the
// grid's column i); "" for an empty filter. With a rowid (its name), column 0 is the
// rowid of a table, written so and not searched by the any-column form.
wxString FilterCondition(const wxString& filter, const std::vector<wxString>& columns, const wxString& rowid);

// A GLOB pattern that matches every value containing text: ASCII letters as a class
// of both cases, the pattern's own special characters each in a class of its own.
wxString ContainsPattern(const wxString& text);
