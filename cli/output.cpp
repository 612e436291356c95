/*
 * Turns query rows into text in one of three formats and arbitrary bytes into JSON strings. Begin
 * prepares the names and resets the row count, Row builds a whole line in m_line before writing
 * it, and End closes what Begin opened. List and CSV rows go through Line and AddField, while JSON
 * rows are put together in Row itself.
 */
#include "cli/output.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "db/utf8.h"

namespace {

// Bytes that are not valid UTF-8, one by one, as the Latin-1 characters they spell.
std::string ValidUtf8(const std::string& bytes)
{
    if (dbIsValidUtf8(bytes))
        return bytes;
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        // The longest valid sequence at i, if any.
        size_t length = 1;
        // Tries four bytes down to two and stops at the first valid run, which may hold several
        // characters: "abcd" is copied in one step. With no valid run length stays 1, so the loop
        // always moves on.
        for (size_t n = 4; n >= 1 && length == 1; --n)
            if (i + n <= bytes.size() && dbIsValidUtf8(bytes.substr(i, n)))
                length = n;
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (length > 1 || c < 0x80) {
            out.append(bytes, i, length);
        } else {
            // Spells the byte as a two-byte character: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
            // 0x29 = 0xA9.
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
    return nlohmann::json(ValidUtf8(bytes)).dump();
}

dbRowWriter::dbRowWriter(std::ostream& out, OutputMode mode, char separator, bool listHeader)
    : m_out(out), m_mode(mode), m_separator(mode == OutputMode::List ? '|' : separator), m_listHeader(listHeader)
{
}

void dbRowWriter::AddField(const char* cell)
{
    if (!cell)
        return;
    if (m_mode != OutputMode::Csv) {
        m_line += cell;
        return;
    }
    // CSV tells NULL (an empty field) from an empty text ("").
    const char special[] = {m_separator, '"', '\r', '\n', '\0'};
    // An empty text fails the first test and falls through to the quotes, which gives "". A quote
    // inside a field is doubled: a"b becomes "a""b".
    if (*cell && !std::strpbrk(cell, special)) {
        m_line += cell;
        return;
    }
    m_line += '"';
    for (const char* c = cell; *c; ++c) {
        if (*c == '"')
            m_line += '"';
        m_line += *c;
    }
    m_line += '"';
}

void dbRowWriter::Line(const std::vector<const char*>& cells)
{
    m_line.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            m_line += m_separator;
        AddField(cells[i]);
    }
    m_line += m_mode == OutputMode::Csv ? "\r\n" : "\n";
    m_out.write(m_line.data(), std::streamsize(m_line.size()));
}

void dbRowWriter::Begin(const std::vector<std::string>& names)
{
    m_rows = 0;
    if (m_mode == OutputMode::Json) {
        // The names are encoded once here, as every object of the array repeats them.
        m_jsonNames.clear();
        for (const std::string& name : names)
            m_jsonNames.push_back(JsonString(name));
        m_out << "[";
        return;
    }
    if (m_mode == OutputMode::Csv || m_listHeader) {
        std::vector<const char*> cells;
        for (const std::string& name : names)
            cells.push_back(name.c_str());
        Line(cells);
    }
}

void dbRowWriter::Row(const std::vector<const char*>& cells)
{
    if (m_mode != OutputMode::Json) {
        Line(cells);
    } else {
        // The comma comes before each row but the first, since the writer cannot know which row is
        // the last.
        m_line = m_rows ? ",\n{" : "\n{";
        for (size_t column = 0; column < m_jsonNames.size() && column < cells.size(); ++column) {
            const char* cell = cells[column];
            if (column)
                m_line += ", ";
            m_line += m_jsonNames[column];
            m_line += ": ";
            m_line += cell ? JsonString(cell) : "null";
        }
        m_line += "}";
        m_out.write(m_line.data(), std::streamsize(m_line.size()));
    }
    ++m_rows;
}

void dbRowWriter::End()
{
    // Without rows the bracket follows the opening one directly, giving [].
    if (m_mode == OutputMode::Json)
        m_out << (m_rows ? "\n]\n" : "]\n");
}
