/*
 * Turns the filter line into an SQL condition. FilterCondition tries ParseColumnFilter first: a
 * line it accepts becomes a GLOB or a comparison on that one column, any other line a GLOB over
 * the columns joined with OR. Typed values enter the SQL as a quoted text, a numeric literal or a
 * NULL test, and column names come from the caller's list, not from the line.
 */
#include "grid/data_filter.h"

#include "db/quote.h"
#include "grid/row_sql.h"

namespace {

// The first match wins, so the two-character operators stand first: with "<" ahead of "<=", "a<=5"
// would compare with "=5".
const wxString kOperators[] = {"<=", ">=", "<>", "!=", "=", "<", ">"};

bool IsAsciiLetter(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text between matching quotes q at both ends, doubled quotes made single;
// the text itself otherwise.
wxString Unquoted(const wxString& text, wxUniChar q)
{
    // A lone quote is both first and last character; without the length test, length() - 2 would
    // wrap around.
    if (text.length() < 2 || text[0] != q || text.Last() != q)
        return text;
    wxString inner = text.Mid(1, text.length() - 2);
    inner.Replace(wxString(2, q), wxString(1, q));
    return inner;
}

struct ColumnFilter {
    int m_column = -1;
    wxString m_operator;  // ":" for contains
    wxString m_value;
};

// The column form, when the text before the first ':' or operator names a column.
bool ParseColumnFilter(const wxString& filter, const std::vector<wxString>& columns, ColumnFilter& parsed)
{
    const size_t at = filter.find_first_of(":<>=!");
    if (at == wxString::npos || at == 0)
        return false;
    wxString op = ":";
    if (filter[at] != ':') {
        op.clear();
        for (const wxString& candidate : kOperators)
            if (filter.compare(at, candidate.length(), candidate) == 0) {
                op = candidate;
                break;
            }
        // A '!' without '=' after it is no operator.
        if (op.empty())
            return false;
    }
    const wxString name = Unquoted(filter.Left(at).Strip(wxString::both), '"');
    const wxString value = filter.Mid(at + op.length()).Strip(wxString::both);
    // "name =" has nothing to compare with and is searched as text, while "name:" passes and gives
    // the pattern "**", which every value but NULL matches.
    if (op != ":" && value.empty())
        return false;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].IsSameAs(name, false)) {
            parsed.m_column = static_cast<int>(i);
            parsed.m_operator = op;
            parsed.m_value = value;
            return true;
        }
    return false;
}

wxString ColumnReference(const std::vector<wxString>& columns, int column, const wxString& rowid)
{
    return !rowid.empty() && column == 0 ? rowid : QuoteSqlName(columns[column]);
}

wxString Comparison(const wxString& column, const wxString& op, const wxString& value)
{
    const bool unequal = op == "!=" || op == "<>";
    // Tested before quotes are removed, so 'NULL' in quotes is compared as a text.
    if (value.IsSameAs("NULL", false) && (op == "=" || unequal))
        return column + (unequal ? " IS NOT NULL" : " IS NULL");
    const wxString literal =
        IsNumericLiteral(value) ? value : QuoteSqlText(Unquoted(Unquoted(value, '\''), '"'));
    return column + " " + (unequal ? wxString("<>") : op) + " " + literal;
}

} // namespace

wxString ContainsPattern(const wxString& text)
{
    // GLOB is case-sensitive, hence the classes: "a*1" becomes "*[aA][*]1*".
    wxString pattern = "*";
    for (wxUniChar c : text) {
        if (IsAsciiLetter(c))
            pattern << '[' << wxString(c).Lower() << wxString(c).Upper() << ']';
        else if (c == '*' || c == '?' || c == '[')
            pattern << '[' << c << ']';
        else
            pattern << c;
    }
    return pattern + "*";
}

wxString FilterCondition(const wxString& filter, const std::vector<wxString>& columns, const wxString& rowid)
{
    const wxString text = filter.Strip(wxString::both);
    if (text.empty())
        return wxString();
    ColumnFilter parsed;
    if (ParseColumnFilter(text, columns, parsed)) {
        const wxString column = ColumnReference(columns, parsed.m_column, rowid);
        if (parsed.m_operator == ":")
            return column + " GLOB " + QuoteSqlText(ContainsPattern(parsed.m_value));
        return Comparison(column, parsed.m_operator, parsed.m_value);
    }
    const wxString pattern = QuoteSqlText(ContainsPattern(text));
    wxString condition;
    for (size_t i = rowid.empty() ? 0 : 1; i < columns.size(); ++i)
        condition += (condition.empty() ? "" : " OR ") + QuoteSqlName(columns[i]) + " GLOB " + pattern;
    // With no column to search, "0" keeps no row; the parentheses hold the OR chain together
    // inside a larger condition.
    return condition.empty() ? wxString("0") : "(" + condition + ")";
}
