// The statements and value texts with which edits in the data grid reach the table.
#pragma once

#include <vector>
#include <wx/string.h>

// Values of a column are written as SQL text when its declared type contains
// "varchar", "text" or "character" (letter case counts), or when it has no type.
bool IsQuotedType(const wxString& type);

// What a cell of a new row starts with: "" when the declared type contains one of
// those words, "0" otherwise (no type included).
wxString DefaultCellText(const wxString& type);

// An optional sign, digits with at most one decimal point, optionally an
// exponent (e or E, an optional sign, digits); nothing else, no blanks.
bool IsNumericLiteral(const wxString& text);

// The cell text as it goes into a statement for a column of the declared type.
wxString ValueText(const wxString& cell, const wxString& type);

// True when key is a whole number, the only form a rowid takes; anything else
// must not be written into a statement as it stands.
bool IsRowid(const wxString& key);

// key must be a rowid.
wxString UpdateStatement(const wxString& table, const wxString& column, const wxString& value, const wxString& key);
wxString DeleteStatement(const wxString& table, const wxString& key);
// values in the order of columns, as ValueText gives them.
wxString InsertStatement(const wxString& table, const std::vector<wxString>& columns,
                         const std::vector<wxString>& values);
