/*
 * Builds SQL literals and names through one loop that differs only in the quote character; BLOB
 * literals come from the version-2 layer.
 */
#include "db/quote.h"

#include "db/v2/store/store.h"

namespace {

wxString Enclose(const wxString& text, wxUniChar quote)
{
    wxString out;
    out.reserve(text.length() + 2);
    out += quote;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        // With a single quote, it's comes out as 'it''s'.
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

wxString QuoteSqlBlob(const std::string& bytes)
{
    return wxString::FromAscii(v2::QuoteBlob(bytes).c_str());
}
