/*
 * Both quoters share one loop that doubles the enclosing quote wherever it occurs inside: it's
 * becomes 'it''s', and an empty text becomes just two quotes.
 */
#include "db/quote.h"

namespace {

wxString Enclose(const wxString& text, wxUniChar quote)
{
    wxString out;
    out.reserve(text.length() + 2);
    out += quote;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        if (*it == quote)
            out += quote;
        out += *it;
    }
    out += quote;
    return out;
}

} // namespace

wxString QuoteSqlText(const wxString& text)
{
    return Enclose(text, '\'');
}

wxString QuoteSqlName(const wxString& name)
{
    return Enclose(name, '"');
}
