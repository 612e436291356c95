/*
 * Joins copied cells into tab-separated lines, deciding value by value whether quotes are needed.
 */
#include "grid/cell_copy.h"

namespace {

wxString Field(const std::optional<wxString>& value)
{
    if (!value)
        return wxString();
    if (value->find_first_of("\t\r\n\"") == wxString::npos)
        return *value;
    wxString quoted = *value;
    // Inner quotes are doubled before the outer pair goes on, so a"b becomes "a""b"; the other
    // order would double the outer pair too.
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

} // namespace

wxString TabSeparatedText(const dbCopiedRows& rows)
{
    if (rows.size() == 1 && rows[0].size() == 1)
        return rows[0][0].value_or(wxString());
    wxString out;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            out += (i ? "\t" : "") + Field(row[i]);
        out += "\n";
    }
    return out;
}
