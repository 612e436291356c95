/*
 * Decides how cell texts become SQL values and builds the UPDATE, DELETE and INSERT statements
 * around them. Table and column names are quoted here, but values, keys and the rowid name go in
 * as given, so callers must pass values through ValueText and check keys with IsRowid first. For
 * new rows, NewRowText gives the starting text, while WrittenByInsert and LeftToEngine tell which
 * columns the statement may leave out.
 */
#include "grid/row_sql.h"

#include "db/connection.h"
#include "db/quote.h"

namespace {

bool HasTextWord(const wxString& type)
{
    return type.Contains("varchar") || type.Contains("text") || type.Contains("character");
}

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

// Moves it past a run of digits; true when there was at least one.
bool SkipDigits(wxString::const_iterator& it, const wxString::const_iterator& end)
{
    const wxString::const_iterator start = it;
    while (it != end && IsDigit(*it))
        ++it;
    return it != start;
}

void SkipSign(wxString::const_iterator& it, const wxString::const_iterator& end)
{
    if (it != end && (*it == '+' || *it == '-'))
        ++it;
}

// Items a and b give "( a,b )"; they are joined as they stand, already quoted.
wxString JoinedList(const std::vector<wxString>& items)
{
    wxString out = "( ";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + " )";
}

} // namespace

bool IsQuotedType(const wxString& type)
{
    return type.empty() || HasTextWord(type);
}

bool IsBlobType(const wxString& type)
{
    return type.Upper().Contains("BLOB");
}

bool HoldsText(const wxString& type)
{
    const wxString upper = type.Upper();
    return upper.Contains("CHAR") || upper.Contains("CLOB") || upper.Contains("TEXT") || upper.Contains("BLOB");
}

bool WrittenByInsert(const dbColumnInfo& column, bool typedInto)
{
    return typedInto || (!column.m_isRowidAlias && !column.m_hasDefault);
}

wxString NewRowText(const dbColumnInfo& column, bool sqlDefault)
{
    if (column.m_isRowidAlias)
        return wxString();
    // No DEFAULT and not the rowid alias: the insert writes this cell even untouched, so it needs
    // a usable value.
    if (!column.m_hasDefault)
        return HoldsText(column.m_type) ? wxString() : wxString("0");
    const wxString& text = column.m_defaultValue;
    // The length test keeps a lone quote, which both starts and ends with one, from being cut to a
    // negative length.
    if (!sqlDefault || text.length() < 2 || !text.StartsWith("'") || !text.EndsWith("'"))
        return text;
    // The default 'it''s' comes out as it's.
    wxString inner = text.Mid(1, text.length() - 2);
    inner.Replace("''", "'");
    return inner;
}

bool LeftToEngine(const dbColumnInfo& column, const wxString& cell, bool null)
{
    // A cell set to NULL is a value the user chose, so it is not left to the engine even though
    // its text is empty.
    return (column.m_isRowidAlias || column.m_hasDefault) && cell.empty() && !null;
}

bool IsNumericLiteral(const wxString& text)
{
    wxString::const_iterator it = text.begin();
    const wxString::const_iterator end = text.end();
    SkipSign(it, end);
    bool digits = SkipDigits(it, end);
    if (it != end && *it == '.') {
        ++it;
        // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
        digits = SkipDigits(it, end) || digits;
    }
    if (!digits)
        return false;
    if (it != end && (*it == 'e' || *it == 'E')) {
        ++it;
        SkipSign(it, end);
        // An exponent needs digits of its own, so "1e" and "1e+" are rejected while "-1.5e3"
        // passes.
        if (!SkipDigits(it, end))
            return false;
    }
    return it == end;
}

wxString ValueText(const wxString& cell, const wxString& type)
{
    // In an INTEGER column 12 goes in bare and 12a as a quoted text; in a varchar column both are
    // quoted.
    return !IsQuotedType(type) && IsNumericLiteral(cell) ? cell : QuoteSqlText(cell);
}

bool IsRowid(const wxString& key)
{
    wxString::const_iterator it = key.begin();
    SkipSign(it, key.end());
    // The digits must reach the end of the key, so "", "-" and "5 " fail and "-5" passes.
    return SkipDigits(it, key.end()) && it == key.end();
}

wxString UpdateStatement(const wxString& table, const wxString& rowid, const wxString& column, const wxString& value,
                         const wxString& key)
{
    return "UPDATE " + QuoteSqlName(table) + " SET " + QuoteSqlName(column) + "=" + value + " WHERE " + rowid + "="
        + key;
}

wxString DeleteStatement(const wxString& table, const wxString& rowid, const std::vector<wxString>& keys)
{
    wxString condition;
    if (keys.size() == 1) {
        condition = rowid + "=" + keys[0];
    } else {
        condition = rowid + " IN (";
        for (size_t i = 0; i < keys.size(); ++i)
            condition += (i ? "," : "") + keys[i];
        condition += ")";
    }
    return "DELETE FROM " + QuoteSqlName(table) + " WHERE " + condition;
}

wxString InsertStatement(const wxString& table, const std::vector<wxString>& columns,
                         const std::vector<wxString>& values)
{
    std::vector<wxString> names;
    // Only the names are quoted here; quoting the values again would store their literals as text.
    for (const wxString& column : columns)
        names.push_back(QuoteSqlName(column));
    return "INSERT INTO " + QuoteSqlName(table) + " " + JoinedList(names) + " VALUES " + JoinedList(values);
}
