/*
 * Decodes bytes into wide characters one sequence at a time and encodes them back. Bytes that
 * dbUtf8Sequence rejects become marks in the block that IsStrayMark tests, and dbBytes turns each
 * mark back into its byte, so both directions must agree on that block.
 */
#include "db/text.h"

#include <cstring>

namespace {

// Stray bytes 0x80..0xFF map to U+F780..U+F7FF. A valid sequence that itself
// encodes a character of that block is treated as stray bytes, so the mapping
// can always be undone.
constexpr wchar_t kStrayBase = 0xF700;

bool IsStrayMark(unsigned long c)
{
    return c >= kStrayBase + 0x80 && c <= kStrayBase + 0xFF;
}

void AppendUtf8(std::string& out, unsigned long c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

wxString dbText(const std::string& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        unsigned long code = 0;
        size_t length = dbUtf8Sequence(p, left, code);
        // The lone byte 0xE9 becomes U+F7E9. The valid sequence EF 9E 80 decodes to U+F780, itself
        // a mark, so its bytes become U+F7EF, U+F79E and U+F780; kept as one character, it would
        // come back as the single byte 0x80.
        if (length == 0 || IsStrayMark(code)) {
            // Not valid UTF-8 here: keep the byte itself.
            const size_t stray = length == 0 ? 1 : length;
            for (size_t i = 0; i < stray; ++i)
                out += p[i] < 0x80 ? wchar_t(p[i]) : wchar_t(kStrayBase + p[i]);
            p += stray;
            left -= stray;
            continue;
        }
        out += wchar_t(code);
        p += length;
        left -= length;
    }
    return wxString(out);
}

wxString dbText(const char* bytes)
{
    // A null pointer gives an empty string; the first zero byte ends the text, unlike in the
    // std::string overload.
    return bytes ? dbText(std::string(bytes, std::strlen(bytes))) : wxString();
}

std::string dbBytes(const wxString& text)
{
    std::string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const unsigned long c = static_cast<unsigned long>((*it).GetValue());
        if (IsStrayMark(c))
            out += char(c - kStrayBase);
        else
            AppendUtf8(out, c);
    }
    return out;
}
