// A stored value as its bytes, for the value viewer: the bytes in hexadecimal beside
// the characters they spell, and what the viewer says of the value.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

class dbEncoding;

// The bytes of hexadecimal digits, two a byte, blanks between them ignored; false
// for an odd count of digits or any other character.
bool ParseHexBytes(const wxString& text, std::string& bytes);

// Two capital hexadecimal digits.
wxString HexByte(unsigned char byte);

// Per byte, what the characters column shows: the character that begins there in
// the encoding, as a grid cell shows it (a control as its mark, a byte the encoding
// cannot read as the Latin-1 character it spells), a blank for the further bytes of
// a character.
std::vector<wxUniChar::value_type> ByteCharacters(const std::string& bytes, const dbEncoding& encoding);

// "12 bytes, 10 characters in UTF-8", saying so when the bytes are not valid there.
wxString ValueSummary(const std::string& bytes, const dbEncoding& encoding);
