/*
 * Turns stored values into text fit for a cell or a tooltip. Display does the work for both,
 * character by character; DisplayCellText and DisplayFullText differ in whether line breaks and
 * tabs keep their effect. WrappedLines then breaks a tooltip's text into short lines. Nothing here
 * keeps state between calls.
 */
#include "grid/display_text.h"

#include <wx/arrstr.h>

namespace {

// dbText's marks of stray bytes 0x80..0xFF.
const wxUniChar::value_type kStrayFirst = 0xF780;
const wxUniChar::value_type kStrayLast = 0xF7FF;
const wxUniChar::value_type kStrayBase = 0xF700;

const wchar_t kPilcrow = 0x00B6;
const wchar_t kTabArrow = 0x2192;
// Common fonts lack the control pictures (U+2400...); the replacement character
// is in all of them and plainly says that something unprintable stands there.
const wchar_t kControlMark = 0xFFFD;
const wchar_t kEllipsis = 0x2026;

// Taking off the base leaves the byte itself: 0xF7E9 - 0xF700 = 0xE9. Other characters pass
// unchanged.
wxUniChar::value_type Unstray(wxUniChar::value_type c)
{
    return c >= kStrayFirst && c <= kStrayLast ? c - kStrayBase : c;
}

wxString Display(const wxString& value, size_t maxCharacters, bool keepLines)
{
    wxString out;
    size_t count = 0;
    for (wxString::const_iterator it = value.begin(); it != value.end(); ++it) {
        // Tested before a character is added, so a value of exactly maxCharacters gets no
        // ellipsis.
        if (count == maxCharacters) {
            out += kEllipsis;
            break;
        }
        ++count;
        // Converted before the tests below, so that a stray byte such as 0x85 is caught as a
        // control character.
        const wxUniChar::value_type c = Unstray((*it).GetValue());
        if (c == '\r' || c == '\n') {
            // CR LF gives one break and counts as one character.
            const bool crlf = c == '\r' && it + 1 != value.end() && *(it + 1) == '\n';
            if (crlf)
                ++it;
            out += keepLines ? wxString("\n") : wxString(kPilcrow);
        } else if (c == '\t') {
            out += keepLines ? wchar_t('\t') : kTabArrow;
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            out += kControlMark;
        } else {
            out += wxUniChar(c);
        }
    }
    return out;
}

} // namespace

wxString ShownText(const wxString& value)
{
    wxString out;
    out.reserve(value.length());
    for (wxString::const_iterator it = value.begin(); it != value.end(); ++it)
        out += wxUniChar(Unstray((*it).GetValue()));
    return out;
}

wxString DisplayCellText(const wxString& value, size_t maxCharacters)
{
    return Display(value, maxCharacters, false);
}

wxString DisplayFullText(const wxString& value, size_t maxCharacters)
{
    return Display(value, maxCharacters, true);
}

wxString WrappedLines(const wxString& text, size_t width)
{
    wxString out;
    // With '\0' as the escape character, backslashes in the text stay as they are.
    for (wxString line : wxSplit(text, '\n', '\0')) {
        while (line.length() > width) {
            // The search starts at index width, so a blank just past a full line counts: "hello
            // world" at width 5 gives "hello" and "world", the blank dropped. A blank at index 0
            // is passed over, as cutting there would give an empty line. width must be at least 1.
            const size_t blank = line.find_last_of(' ', width);
            const size_t cut = blank != wxString::npos && blank > 0 ? blank : width;
            out += line.Left(cut) + "\n";
            line = line.Mid(cut < line.length() && line[cut] == ' ' ? cut + 1 : cut);
        }
        out += line + "\n";
    }
    out.RemoveLast();
    return out;
}

bool HasLineBreak(const wxString& value)
{
    return value.find_first_of("\r\n") != wxString::npos;
}
