/*
 * Translates between the settings files' keys and the program's values. Each reader has an answer
 * for missing or unusable keys: default settings, a default colour, a skipped history entry or a
 * target left alone. Numbers are read in two ways: window geometry goes through LeadingNumber,
 * which accepts any text, while the row limit and colours go through ReadWholeNumber, which
 * rejects what is not a number in range.
 */
#include "app/settings_rules.h"

#include <climits>
#include <wx/fileconf.h>

namespace {

// Limits the keys looked at, "0" to "19", not the entries kept.
const int kHistoryLoadLimit = 20;

wxString SlotKey(int slot, char component)
{
    return wxString::Format("c%d%c", slot, component);
}

// Present keys only; a value that is not a number still counts as present.
bool ReadNumberText(const wxConfigBase& config, const wxString& key, int& value)
{
    wxString text;
    if (!config.Read(key, &text))
        return false;
    value = LeadingNumber(text);
    return true;
}

} // namespace

// The caller owns the returned object and must delete it.
wxFileConfig* NewSettingsFile(const wxString& name)
{
    wxFileConfig* config = new wxFileConfig("test", "", name, "", wxCONFIG_USE_RELATIVE_PATH);
    // Stored SQL texts and paths come back exactly as written: a "$NAME" in them
    // is text, not a reference to the environment.
    config->SetExpandEnvVars(false);
    return config;
}

// Skips white space, takes one sign and then digits up to the first other character: " -42abc"
// gives -42, and "abc" or an empty text gives 0. Numbers too large for an int are held at its
// limits.
int LeadingNumber(const wxString& text)
{
    wxString::const_iterator it = text.begin();
    while (it != text.end() && wxIsspace(*it))
        ++it;
    bool negative = false;
    if (it != text.end() && (*it == '+' || *it == '-')) {
        negative = *it == '-';
        ++it;
    }
    long long value = 0;
    for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
        value = value * 10 + (*it - '0');
        // Capping at INT_MAX + 1 in each round keeps long digit strings from overflowing, and
        // leaves room for INT_MIN, whose magnitude is one more than INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

dbWindowSettings ReadWindowSettings(const wxConfigBase& config)
{
    dbWindowSettings settings;
    int x = 0, y = 0, w = 0, h = 0;
    // Without "x" the defaults are returned whole and the sash is not read. If a later geometry
    // key is missing, the geometry is dropped but the sash still counts.
    if (!ReadNumberText(config, "x", x))
        return settings;
    settings.m_hasGeometry = ReadNumberText(config, "y", y) && ReadNumberText(config, "w", w) &&
                             ReadNumberText(config, "h", h);
    if (settings.m_hasGeometry)
        settings.m_geometry = wxRect(x, y, w, h);
    ReadNumberText(config, "s", settings.m_sash);
    return settings;
}

void WriteWindowSettings(wxConfigBase& config, const wxRect& geometry, int sash)
{
    config.Write("x", static_cast<long>(geometry.x));
    config.Write("y", static_cast<long>(geometry.y));
    config.Write("h", static_cast<long>(geometry.height));
    config.Write("w", static_cast<long>(geometry.width));
    config.Write("s", static_cast<long>(sash));
}

bool ReadWholeNumber(const wxConfigBase& config, const wxString& key, int& value)
{
    // The configuration class may change its target even when it reports failure.
    long number = 0;
    // A long can be wider than an int, so 5000000000 may be read and is then refused, not clamped.
    // The caller's value stays untouched on failure.
    if (!config.Read(key, &number) || number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

wxColour DefaultSlotColour(int slot)
{
    static const wxColour defaults[kColourSlotCount] = {
        wxColour(110, 110, 220), wxColour(0, 0, 0),   wxColour(0, 0, 255), wxColour(128, 0, 255),
        wxColour(255, 0, 0),     wxColour(0, 0, 0),   wxColour(0, 0, 0),
    };
    // Slots count from 1 to kColourSlotCount; the index is not checked.
    return defaults[slot - 1];
}

wxColour ReadSlotColour(const wxConfigBase& config, int slot)
{
    int red = 0, green = 0, blue = 0;
    // A colour needs all three components, or the slot's default replaces it whole. Masking keeps
    // the low byte, so a stored 300 becomes 44.
    if (ReadWholeNumber(config, SlotKey(slot, 'r'), red) && ReadWholeNumber(config, SlotKey(slot, 'g'), green) &&
        ReadWholeNumber(config, SlotKey(slot, 'b'), blue))
        return wxColour(red & 0xFF, green & 0xFF, blue & 0xFF);
    return DefaultSlotColour(slot);
}

void WriteSlotColour(wxConfigBase& config, int slot, const wxColour& colour)
{
    config.Write(SlotKey(slot, 'r'), static_cast<long>(colour.Red()));
    config.Write(SlotKey(slot, 'g'), static_cast<long>(colour.Green()));
    config.Write(SlotKey(slot, 'b'), static_cast<long>(colour.Blue()));
}

wxArrayString ReadHistory(const wxConfigBase& config)
{
    wxArrayString history;
    for (int i = 0; i < kHistoryLoadLimit; ++i) {
        wxString entry;
        // The comparison ignores case, so "select 1" is dropped after "SELECT 1". A missing key is
        // skipped and the later ones are still read.
        if (config.Read(wxString::Format("%d", i), &entry) && history.Index(entry, false) == wxNOT_FOUND)
            history.Add(entry);
    }
    return history;
}

void WriteHistory(wxConfigBase& config, const wxArrayString& history)
{
    for (size_t i = 0; i < history.size(); ++i)
        config.Write(wxString::Format("%zu", i), history[i]);
}
