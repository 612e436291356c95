// How rows of a query are written out: values between bars (tabulon-sql's default),
// CSV after RFC 4180, or JSON. tabulon-sql prints with it, the window exports with it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

enum class OutputMode { List, Csv, Json };

// Writes one query's rows to a stream as they come, a write per row: Begin with the column names,
// Row for each row, End once. CSV: the column names first, fields holding the
// separator, a quote or a line break in double quotes, CR LF line ends, NULL an
// empty field and an empty text "". JSON: an array of objects, values as strings
// exactly as stored, NULL as null. List: values between bars, NULL as nothing,
// the column names first only when asked for.
class dbRowWriter {
public:
    dbRowWriter(std::ostream& out, OutputMode mode, char separator = ',', bool listHeader = false);

    void Begin(const std::vector<std::string>& names);
    // One cell per column, none for NULL.
    void Row(const std::vector<const char*>& cells);
    void End();

private:
    void AddField(const char* cell);
    void Line(const std::vector<const char*>& cells);

    std::ostream& m_out;
    OutputMode m_mode;
    char m_separator;
    bool m_listHeader;
    std::vector<std::string> m_jsonNames;  // each column's name as a JSON string
    std::string m_line;                    // the row being written, kept for its room
    long long m_rows = 0;
};

// A value as a JSON string: valid UTF-8 as it is; any other byte as the code point of
// its value (U+0080 to U+00FF), as Latin-1 reads it.
std::string JsonString(const std::string& bytes);
