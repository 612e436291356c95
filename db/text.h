// Conversion between the engine's bytes and wxString.
//
// Database files hold arbitrary bytes: UTF-8 mostly, but legacy files often hold
// Latin-1 text that is not valid UTF-8. Valid UTF-8 is decoded normally; every byte
// that is not part of a valid sequence becomes a character of a private-use block,
// so no text ever converts to an empty string and dbBytes() gives back exactly the
// bytes that dbText() was given.
#pragma once

#include <string>
#include <wx/string.h>

#include "db/utf8.h"

wxString dbText(const char* bytes);
wxString dbText(const std::string& bytes);
std::string dbBytes(const wxString& text);
