// How stored values show in the window: every character visible, none dropped.
#pragma once

#include <cstddef>
#include <wx/string.h>

// Cells show at most this many characters of a value; the rest is cut with an ellipsis.
const size_t kShownCharacters = 500;

// The value with each byte that is not part of valid UTF-8 (dbText keeps such bytes
// as characters of a private-use block) as the Latin-1 character it spells.
wxString ShownText(const wxString& value);

// One line for a grid cell: line breaks (LF, CR LF, CR) as a pilcrow, tabs as an
// arrow, other control characters (C0, DEL, C1) as the replacement character;
// at most maxCharacters characters, then an ellipsis.
wxString DisplayCellText(const wxString& value, size_t maxCharacters = kShownCharacters);

// The same for a tooltip: the value's own line breaks and tabs are kept.
wxString DisplayFullText(const wxString& value, size_t maxCharacters);

// text with every line longer than width characters broken into lines of at most
// width: after its last blank within them, or at width when it has none there.
wxString WrappedLines(const wxString& text, size_t width);

// True when a value needs more than one line to be edited as it is.
bool HasLineBreak(const wxString& value);
