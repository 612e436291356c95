// Quoting of names and values that the program writes into SQL.
#pragma once

#include <string>
#include <wx/string.h>

// The text between single quotes, each single quote inside doubled: a SQL text literal.
wxString QuoteSqlText(const wxString& text);

// The name between double quotes, each double quote inside doubled: a SQL identifier.
wxString QuoteSqlName(const wxString& name);

// The bytes as a BLOB literal, X'...'.
wxString QuoteSqlBlob(const std::string& bytes);
