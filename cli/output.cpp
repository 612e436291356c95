/*
 * Turns rows of C strings into bar-separated, CSV or JSON text. Begin has to come before Row and
 * End: it keeps the column names, which become the keys of each JSON object, and sets the row
 * count to zero, on which the commas between objects and the closing line break depend. List and
 * CSV rows go through Line and Field, JSON names and values through JsonString. FormatResult runs
 * the same writer over a finished result and returns the text.
 */
#include "cli/output.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "db/result.h"
#include "db/text.h"

namespace {

// Bytes that are not valid UTF-8, one by one, as the Latin-1 characters they spell.
std::string ValidUtf8(const std::string& bytes)
{
    if (dbIsValidUtf8(bytes))
        return bytes;
    std::string out;
    // The bytes 61 E9 62 show both ways: 61 and 62 are ASCII and stay, E9 starts no valid sequence
    // here and becomes C3 A9, which is U+00E9.
    for (size_t i = 0; i < bytes.size();) {
        // The longest valid sequence at i, if any.
        size_t length = 1;
        for (size_t n = 4; n >= 1 && length == 1; --n)
            if (i + n <= bytes.size() && dbIsValidUtf8(bytes.substr(i, n)))
                length = n;
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (length > 1 || c < 0x80) {
            out.append(bytes, i, length);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        i += length;
    }
    return out;
}

} // namespace

std::string JsonString(const std::string& bytes)
{
    // dump throws on text that is not UTF-8, so the bytes are made valid first.
    return nlohmann::json(ValidUtf8(bytes)).dump();
}

// List mode takes the bar whatever separator is passed.
dbRowWriter::dbRowWriter(std::ostream& out, OutputMode mode, char separator, bool listHeader)
    : m_out(out), m_mode(mode), m_separator(mode == OutputMode::List ? '|' : separator), m_listHeader(listHeader)
{
}

std::string dbRowWriter::Field(const char* cell) const
{
    if (!cell)
        return "";
    const std::string value = cell;
    if (m_mode != OutputMode::Csv)
        return value;
    // CSV tells NULL (an empty field) from an empty text ("").
    if (value.empty())
        return "\"\"";
    // Only a field that needs quotes gets them: a"b is written as "a""b", while a;b stays bare
    // when the separator is a comma.
    if (value.find_first_of(std::string(1, m_separator) + "\"\r\n") == std::string::npos)
        return value;
    std::string out = "\"";
    for (char c : value)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

void dbRowWriter::Line(const std::vector<const char*>& cells)
{
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            line += m_separator;
        line += Field(cells[i]);
    }
    line += m_mode == OutputMode::Csv ? "\r\n" : "\n";
    m_out << line;
}

void dbRowWriter::Begin(const std::vector<std::string>& names)
{
    m_names = names;
    m_rows = 0;
    if (m_mode == OutputMode::Json) {
        m_out << "[";
        return;
    }
    if (m_mode == OutputMode::Csv || m_listHeader) {
        std::vector<const char*> cells;
        for (const std::string& name : m_names)
            cells.push_back(name.c_str());
        Line(cells);
    }
}

void dbRowWriter::Row(const std::vector<const char*>& cells)
{
    if (m_mode != OutputMode::Json) {
        Line(cells);
    } else {
        std::string out = m_rows ? ",\n{" : "\n{";
        for (size_t column = 0; column < m_names.size() && column < cells.size(); ++column) {
            const char* cell = cells[column];
            out += (column ? ", " : "") + JsonString(m_names[column]) + ": " + (cell ? JsonString(cell) : "null");
        }
        m_out << out << "}";
    }
    ++m_rows;
}

void dbRowWriter::End()
{
    // Without rows the output is [] on one line; with rows the closing bracket gets a line of its
    // own.
    if (m_mode == OutputMode::Json)
        m_out << (m_rows ? "\n]\n" : "]\n");
}

std::string FormatResult(const dbResult& result, OutputMode mode, bool header, char separator)
{
    if (result.GetStatementColumns().empty())
        return "";
    std::ostringstream out;
    dbRowWriter writer(out, mode, separator, header);
    writer.Begin(result.GetStatementColumns().back());
    // One buffer serves every row, as Row has written the cells out before the next row replaces
    // them.
    std::vector<const char*> cells(result.GetColumnCount());
    for (int row = 0; row < result.GetRowCount(); ++row) {
        for (int column = 0; column < result.GetColumnCount(); ++column)
            cells[column] = result.GetCell(row, column);
        writer.Row(cells);
    }
    writer.End();
    return out.str();
}
