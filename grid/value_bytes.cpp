/*
 * Turns bytes into the digits, characters and summary a value viewer shows, and typed digits back
 * into bytes. ByteCharacters walks a value with CharacterLength, which tries longer and longer
 * runs until the encoding passed in accepts one. The functions share no state.
 */
#include "grid/value_bytes.h"

#include <algorithm>

#include "db/encoding.h"
#include "db/text.h"
#include "grid/display_text.h"

namespace {

int HexDigit(wxUniChar c)
{
    if (c >= '0' && c <= '9')
        return int(c.GetValue() - '0');
    if (c >= 'a' && c <= 'f')
        return int(c.GetValue() - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c.GetValue() - 'A' + 10);
    return -1;
}

// The bytes of the character at at that the encoding reads, 0 when none.
size_t CharacterLength(const std::string& bytes, size_t at, const dbEncoding& encoding, std::string& utf8)
{
    // The shortest readable run wins; the second test keeps it from passing the end of the value.
    for (size_t length = 1; length <= 4 && at + length <= bytes.size(); ++length)
        if (encoding.ToUtf8(bytes.substr(at, length), utf8))
            return length;
    return 0;
}

} // namespace

bool ParseHexBytes(const wxString& text, std::string& bytes)
{
    bytes.clear();
    // The first digit of a pair, or -1 when none waits. For "4a" it holds 4, then 4 * 16 + 10
    // gives the byte 74. On failure bytes keeps the pairs read so far.
    int high = -1;
    for (wxUniChar c : text) {
        if (c == ' ' || c == '\t')
            continue;
        const int digit = HexDigit(c);
        if (digit < 0)
            return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes += char(high * 16 + digit);
            high = -1;
        }
    }
    return high < 0;
}

wxString HexByte(unsigned char byte)
{
    return wxString::Format("%02X", byte);
}

std::vector<wxUniChar::value_type> ByteCharacters(const std::string& bytes, const dbEncoding& encoding)
{
    // Each character as its grid cell shows it (DisplayCellText): a byte that is not
    // read as part of one, as the Latin-1 character it spells.
    auto shownAs = [](const wxString& text) { return DisplayCellText(text)[0].GetValue(); };
    std::vector<wxUniChar::value_type> shown(bytes.size(), ' ');
    std::string utf8;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = CharacterLength(bytes, at, encoding, utf8);
        const wxString character = length ? dbText(utf8) : wxString();
        if (character.length() == 1) {
            shown[at] = shownAs(character);
            at += length;
            continue;
        }
        // Reached when no run was readable or it did not become exactly one wxString character:
        // its bytes are shown one by one. The minimum of 1 keeps the outer loop moving when length
        // is 0.
        for (const size_t end = at + std::max<size_t>(length, 1); at < end; ++at)
            shown[at] = shownAs(dbText(bytes.substr(at, 1)));
    }
    return shown;
}

wxString ValueSummary(const std::string& bytes, const dbEncoding& encoding)
{
    std::string utf8;
    const bool valid = encoding.ToUtf8(bytes, utf8);
    const size_t characters = dbText(utf8).length();
    wxString summary = wxString::Format("%zu %s, %zu %s in ", bytes.size(), bytes.size() == 1 ? "byte" : "bytes",
                                        characters, characters == 1 ? "character" : "characters")
        + dbText(encoding.Name());
    if (!valid)
        summary += " (some bytes are not valid there)";
    return summary;
}
