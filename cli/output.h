// How tabulon-sql prints the rows of a query: values between bars (the default),
// CSV after RFC 4180, or JSON.
#pragma once

#include <string>
#include <vector>

class dbResult;

enum class OutputMode { List, Csv, Json };

// The text printed for one statement's result: nothing for a statement that is no
// query. header: the List mode starts with the column names (CSV always does).
std::string FormatResult(const dbResult& result, OutputMode mode, bool header);

// A value as a JSON string: valid UTF-8 as it is; any other byte as the code point of
// its value (U+0080 to U+00FF), as Latin-1 reads it.
std::string JsonString(const std::string& bytes);
