// The statements and value texts with which edits in the data grid reach the table.
#pragma once

#include <vector>
#include <wx/string.h>

// Values of a column are written as SQL text when its declared type contains
// "varchar", "text" or "character" (letter case counts), or when it has no type.
bool IsQuotedType(const wxString& type);

// A declared type that names BLOB, in any letter case: a column meant for bytes.
bool IsBlobType(const wxString& type);

struct dbColumnInfo;

// What a cell of a new row starts with: empty for the INTEGER PRIMARY KEY (the
// engine gives the new rowid), the DEFAULT value for a column that has one
// (sqlDefault: written as SQL, a quoted text shown without its quotes), both left to
// the engine unless typed into; for any other column "" when its type is a text type
// (HoldsText), "0" otherwise, written as it stands.
wxString NewRowText(const dbColumnInfo& column, bool sqlDefault);

// Whether the engines take a column of this declared type as text: its type holds
// CHAR, CLOB, TEXT or BLOB, in any letter case (varchar and character included).
bool HoldsText(const wxString& type);

// Whether a cell of a new row is written by the insert: a column without DEFAULT
// that is not the INTEGER PRIMARY KEY always, the others once typed into.
bool WrittenByInsert(const dbColumnInfo& column, bool typedInto);

// Whether a cell of a new row that the user emptied is left to the engine: the
// INTEGER PRIMARY KEY and columns with a DEFAULT.
bool LeftToEngine(const dbColumnInfo& column, const wxString& cell, bool null);

// An optional sign, digits with at most one decimal point, optionally an
// exponent (e or E, an optional sign, digits); nothing else, no blanks.
bool IsNumericLiteral(const wxString& text);

// The cell text as it goes into a statement for a column of the declared type.
wxString ValueText(const wxString& cell, const wxString& type);

// True when key is a whole number, the only form a rowid takes; anything else
// must not be written into a statement as it stands.
bool IsRowid(const wxString& key);

// The statements address rows by rowid, the name the table leaves its rowid (rowid,
// _rowid_ or oid); key must be a rowid.
wxString UpdateStatement(const wxString& table, const wxString& rowid, const wxString& column, const wxString& value,
                         const wxString& key);
// keys must be rowids.
wxString DeleteStatement(const wxString& table, const wxString& rowid, const std::vector<wxString>& keys);
// values in the order of columns, as ValueText gives them.
wxString InsertStatement(const wxString& table, const std::vector<wxString>& columns,
                         const std::vector<wxString>& values);
