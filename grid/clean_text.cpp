#include "grid/clean_text.h"

#include "db/text.h"
#include "grid/display_text.h"

void AppendCleanText(std::string& out, const char* bytes, size_t length)
{
    // Working on bytes gives the same result as working on characters: a
    // character outside ASCII is one or more bytes of 128 or more, all kept
    // together, and never a blank.
    bool afterBlank = false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
        if (c == ' ') {
            if (!afterBlank)
                out += ' ';
            afterBlank = true;
            continue;
        }
        afterBlank = false;
        if (c > ' ' && c != 127)
            out += char(c);
    }
}

wxString CleanCellText(const wxString& text)
{
    const std::string bytes = dbBytes(text);
    std::string out;
    out.reserve(bytes.size());
    AppendCleanText(out, bytes.data(), bytes.size());
    return ShownText(dbText(out));
}
