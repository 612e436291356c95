// How the "prefs" and "history" files are read and written: the keys and the
// reading rules, on any configuration object, so that they work without a window.
#pragma once

#include <wx/arrstr.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxConfigBase;
class wxFileConfig;

// A settings file of that name in the working folder, read at once; deleting it
// writes it back when anything changed.
wxFileConfig* NewSettingsFile(const wxString& name);

// The leading decimal number of a text (white space, then an optional sign and
// digits; the rest is ignored), held to the range of int; 0 when there is none.
int LeadingNumber(const wxString& text);

// Geometry and sash as the first pass reads them. The sash counts only when "x"
// is stored; the geometry only when "x", "y", "w" and "h" all are.
struct dbWindowSettings {
    bool m_hasGeometry = false;
    wxRect m_geometry;
    int m_sash = 100;
};
dbWindowSettings ReadWindowSettings(const wxConfigBase& config);
void WriteWindowSettings(wxConfigBase& config, const wxRect& geometry, int sash);

// A key holding a whole decimal number that an int can hold; false leaves value as it was.
bool ReadWholeNumber(const wxConfigBase& config, const wxString& key, int& value);

// Colour slots 1 to 7: 1 and 2 the grids' border background and text, 3 to 7 the
// editor's keywords, numbers, strings, punctuation and names.
const int kColourSlotCount = 7;
wxColour DefaultSlotColour(int slot);
// The stored colour when all three components are, each taken as its low 8 bits;
// otherwise the slot's default.
wxColour ReadSlotColour(const wxConfigBase& config, int slot);
void WriteSlotColour(wxConfigBase& config, int slot, const wxColour& colour);

// Keys "0" to "19" in order, missing keys skipped and entries equal to an earlier
// one when letter case is ignored left out.
wxArrayString ReadHistory(const wxConfigBase& config);
// Every entry under its index, however many.
void WriteHistory(wxConfigBase& config, const wxArrayString& history);
