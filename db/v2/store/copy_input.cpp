// Cutting COPY input into lines and fields as the 2.8 engine does (see copy_input.h).
#include "db/v2/store/copy_input.h"

#include <sqlite3.h>

#include "db/v2/translate/value_registration.h"

namespace v2 {

namespace {

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

char Escaped(char c)
{
    switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;
    }
}

// The fields of one line, its escapes resolved.
std::vector<CopyField> SplitLine(const std::string& line, const std::string& delimiter, size_t columns)
{
    auto delimiterAt = [&](size_t i) { return !delimiter.empty() && line.compare(i, delimiter.size(), delimiter) == 0; };
    std::vector<CopyField> fields;
    size_t i = 0;
    while (fields.size() < columns) {
        // \N is NULL when its field ends there; with no delimiter, what follows it is the next field.
        if (line.compare(i, 2, "\\N") == 0 && (i + 2 == line.size() || delimiter.empty() || delimiterAt(i + 2))) {
            fields.emplace_back();
            i += 2;
        } else {
            std::string value;
            bool ended = false;  // a zero byte ends the value
            for (; i < line.size() && !delimiterAt(i); ++i) {
                char c = line[i];
                if (c == '\\') {
                    if (++i == line.size())
                        break;  // a backslash that ends the input stands for nothing
                    c = Escaped(line[i]);
                }
                ended = ended || c == '\0';
                if (!ended)
                    value += c;
            }
            fields.emplace_back(value);
        }
        if (i >= line.size())
            break;
        i += delimiter.size();
        if (i >= line.size()) {  // a delimiter ends the line: an empty field follows
            if (fields.size() < columns)
                fields.emplace_back(std::string());
            break;
        }
    }
    fields.resize(columns);
    return fields;
}

const CopyLines& LinesOf(sqlite3_context* context)
{
    return *static_cast<const CopyLines*>(sqlite3_user_data(context));
}

void CopyCount(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_int64(context, sqlite3_int64(LinesOf(context).size()));
}

void CopyFieldValue(sqlite3_context* context, int, sqlite3_value** argv)
{
    const CopyLines& lines = LinesOf(context);
    const sqlite3_int64 line = sqlite3_value_int64(argv[0]);
    const sqlite3_int64 field = sqlite3_value_int64(argv[1]);
    if (line < 0 || size_t(line) >= lines.size() || field < 0 || size_t(field) >= lines[size_t(line)].size()
        || !lines[size_t(line)][size_t(field)]) {
        sqlite3_result_null(context);
        return;
    }
    const std::string& text = *lines[size_t(line)][size_t(field)];
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

CopyLines SplitCopyInput(const std::string& input, const std::string& delimiter, size_t columns)
{
    CopyLines lines;
    size_t at = 0;
    while (at < input.size()) {
        // The line up to its unescaped end; an escaped line end stays in it.
        std::string line;
        while (at < input.size() && !IsLineEnd(input[at])) {
            if (input[at] == '\\' && at + 1 < input.size()) {
                line += input[at++];
                // A backslash before CR LF keeps both in the field.
                if (input[at] == '\r' && at + 1 < input.size() && input[at + 1] == '\n')
                    line += input[at++];
            }
            line += input[at++];
        }
        if (at < input.size())
            at += input.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        if (line.empty() || line == "\\.")
            break;
        lines.push_back(SplitLine(line, delimiter, columns));
    }
    return lines;
}

bool RegisterCopyFunctions(sqlite3* db, const CopyLines* lines, std::string& error)
{
    const ScalarFunction functions[] = {
        {"v2_copy_count", 0, false, CopyCount},
        {"v2_copy_field", 2, false, CopyFieldValue},
    };
    return RegisterScalars(db, functions, sizeof functions / sizeof functions[0], const_cast<CopyLines*>(lines),
                           error);
}

} // namespace v2
