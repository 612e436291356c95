#include "cli/output.h"

#include <nlohmann/json.hpp>

#include "db/result.h"
#include "db/text.h"

namespace {

// A field needs quotes when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& value)
{
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string out = "\"";
    for (char c : value)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Bytes that are not valid UTF-8, one by one, as the Latin-1 characters they spell.
std::string ValidUtf8(const std::string& bytes)
{
    if (dbIsValidUtf8(bytes))
        return bytes;
    std::string out;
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
    return nlohmann::json(ValidUtf8(bytes)).dump();
}

std::string FormatResult(const dbResult& result, OutputMode mode, bool header)
{
    if (result.GetStatementColumns().empty())
        return "";
    const std::vector<std::string>& names = result.GetStatementColumns().back();
    std::string out;
    if (mode == OutputMode::Json) {
        out = "[";
        for (int row = 0; row < result.GetRowCount(); ++row) {
            out += row ? ",\n{" : "\n{";
            for (size_t column = 0; column < names.size(); ++column) {
                const char* cell = result.GetCell(row, int(column));
                out += (column ? ", " : "") + JsonString(names[column]) + ": " + (cell ? JsonString(cell) : "null");
            }
            out += "}";
        }
        return out + (result.GetRowCount() ? "\n]\n" : "]\n");
    }
    const bool csv = mode == OutputMode::Csv;
    // CSV tells NULL (an empty field) from an empty text ("").
    auto field = [csv](const char* cell) -> std::string {
        if (!cell)
            return "";
        return csv ? (*cell ? CsvField(cell) : "\"\"") : cell;
    };
    auto line = [&](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i)
            out += (i ? (csv ? "," : "|") : "") + fields[i];
        out += csv ? "\r\n" : "\n";
    };
    if (header || csv) {
        std::vector<std::string> fields;
        for (const std::string& name : names)
            fields.push_back(field(name.c_str()));
        line(fields);
    }
    for (int row = 0; row < result.GetRowCount(); ++row) {
        std::vector<std::string> fields;
        for (size_t column = 0; column < names.size(); ++column)
            fields.push_back(field(result.GetCell(row, int(column))));
        line(fields);
    }
    return out;
}
