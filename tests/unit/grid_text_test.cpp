/*
 * Checks the grid's text helpers on plain strings, with no database behind them. Most tests walk a
 * table of inputs and expected outputs, and a mismatch is reported without stopping the cases
 * after it. Two helpers work in sequence: SelectAllFrom builds a table's query and AddRowidColumn
 * puts the rowid into it.
 */
#include <gtest/gtest.h>

#include "db/text.h"
#include "grid/clean_text.h"
#include "grid/display_text.h"
#include "grid/row_limit.h"
#include "grid/table_query.h"

// A run of blanks, tabs and line breaks becomes one blank, also at the ends, which are not
// trimmed: "\t\t" gives " ". Other control characters vanish, and bytes that are not UTF-8 are
// read as Latin-1.
TEST(CleanCellText, MakesOnePrintableLine)
{
    const struct {
        const char* stored;
        const wchar_t* shown;
    } cases[] = {
        {"", L""},
        {"plain words", L"plain words"},
        {"two\twords", L"two words"},
        {"two\n\nlines", L"two lines"},
        {"dos\r\nline", L"dos line"},
        {"three   blanks", L"three blanks"},
        {" leading and trailing ", L" leading and trailing "},
        {"\t\t", L" "},
        {"bell\x07 and del\x7F", L"bell and del"},
        // A dropped character between blanks does not join them into one run.
        {"a \x01 b", L"a  b"},
        {"caf\xC3\xA9 au lait", L"caf\u00E9 au lait"},   // UTF-8 accent
        {"caf\xE9 au lait", L"caf\u00E9 au lait"},       // Latin-1 accent
        {"\xE2\x82\xAC 5", L"\u20AC 5"},                 // a three-byte character
        {"\xD0\x9C\xD0\xB8\xD1\x80  \xE6\x9D\xB1", L"\u041C\u0438\u0440 \u6771"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.shown, CleanCellText(dbText(c.stored)));
    }
}

TEST(CleanCellText, DropsAZeroCharacterAndGoesOn)
{
    // The length 3 is needed because the text would otherwise end at the zero.
    EXPECT_EQ("ab", CleanCellText(wxString(L"a\0b", 3)));
}

// Every character of a stored value shows in its cell, on one line.
TEST(DisplayCellText, MarksWhatCannotBeShownAndDropsNothing)
{
    // The cell and the tooltip differ only in breaks and tabs: the cell shows a mark for them, the
    // tooltip keeps them, with CR LF and a lone CR turned into a newline. Other control characters
    // become U+FFFD in both.
    const struct {
        const char* stored;
        const wchar_t* shown;
        const wchar_t* tooltip;
    } cases[] = {
        {"", L"", L""},
        {"a  b   c", L"a  b   c", L"a  b   c"},                  // runs of blanks stay
        {"line1\nline2", L"line1\u00B6line2", L"line1\nline2"},
        {"cr\r\nlf", L"cr\u00B6lf", L"cr\nlf"},                   // one break, one mark
        {"a\rb", L"a\u00B6b", L"a\nb"},
        {"\n\n", L"\u00B6\u00B6", L"\n\n"},
        {"tab\there", L"tab\u2192here", L"tab\there"},
        {"\x01\x1f\x7f", L"\uFFFD\uFFFD\uFFFD", L"\uFFFD\uFFFD\uFFFD"},
        {"\xC2\x85", L"\uFFFD", L"\uFFFD"},                           // a C1 control in UTF-8
        {"O'Brien \"Zo\xC3\xAB\" \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC",
         L"O'Brien \"Zo\u00EB\" \u2013 \u6771\u4EAC", L"O'Brien \"Zo\u00EB\" \u2013 \u6771\u4EAC"},
        {"caf\xE9", L"caf\u00E9", L"caf\u00E9"},                      // Latin-1 where UTF-8 is not
        {"\x85", L"\uFFFD", L"\uFFFD"},                                // a C1 control in Latin-1
        {"\xF0\x9F\x98\x80", L"\U0001F600", L"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(wxString(c.shown), DisplayCellText(dbText(c.stored)));
        EXPECT_EQ(wxString(c.tooltip), DisplayFullText(dbText(c.stored), 100));
    }
}

TEST(WrappedLines, BreaksLongLinesAtABlankOrElseAtTheWidth)
{
    // At width 8, "one two" has 7 characters and "three" no longer fits, so the line ends there
    // and the blank is dropped. A word of 12 letters has no blank and is cut into 8 and 4. A
    // newline already in the text starts the count again.
    const struct {
        const char* text;
        const char* wrapped;
    } cases[] = {
        {"short", "short"},
        {"one two three four", "one two\nthree\nfour"},
        {"abcdefghijkl", "abcdefgh\nijkl"},
        {"ab\ncd efgh ijkl", "ab\ncd efgh\nijkl"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.wrapped, WrappedLines(c.text, 8)) << c.text;
}

TEST(DisplayCellText, CutsALongValueWithAnEllipsis)
{
    // The limit counts the characters kept and the ellipsis comes on top, so a limit of 3 can give
    // 4. A value of exactly 3 gets no ellipsis.
    EXPECT_EQ(wxString(L"abc\u2026"), DisplayCellText("abcdef", 3));
    EXPECT_EQ("abc", DisplayCellText("abc", 3));
    EXPECT_EQ(wxString(L"\u00B6\u2026"), DisplayCellText("\r\nx", 1));  // CR LF counts as one
    // Without a second argument the limit is kShownCharacters; the one added below is the
    // ellipsis.
    const wxString shown = DisplayCellText(wxString('x', 100000));
    EXPECT_EQ(kShownCharacters + 1, shown.length());
}

TEST(RowLimit, ReadsAWholeNumber)
{
    // Leading blanks and a sign are accepted, but the number must reach the end of the text, so
    // "12 " and "1.5" fall back to 100. Negative numbers become 0, and one too large for an int
    // becomes the largest int, 2147483647.
    const struct {
        const char* text;
        int limit;
    } cases[] = {
        {"100", 100},
        {"0", 0},
        {"7", 7},
        {"  25", 25},
        {"+30", 30},
        {"-5", 0},
        {"-0", 0},
        {"100000", 100000},
        {"", 100},
        {"abc", 100},
        {"12 ", 100},
        {"1.5", 100},
        {"1e3", 100},
        {"-", 100},
        {"+", 100},
        {"- 5", 100},
        {"99999999999999999999", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.limit, ParseRowLimit(c.text));
    }
}

TEST(TableQuery, PutsTheRowidRightAfterTheFirstSelect)
{
    // The word select is matched in either case and after leading blanks, and just the first one
    // counts, so a table called 'select' stays as it is. A text without it comes back unchanged.
    const struct {
        const char* sql;
        const char* run;
    } cases[] = {
        {"SELECT * FROM 't'", "SELECT rowid,* FROM 't'"},
        {"select * from t", "select rowid,* from t"},
        {"  Select a FROM t", "  Select rowid,a FROM t"},
        {"SELECT * FROM 'select'", "SELECT rowid,* FROM 'select'"},
        {"PRAGMA table_info(t)", "PRAGMA table_info(t)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.run, AddRowidColumn(c.sql));
    }
}

TEST(TableQuery, NamesTheTableAsATextLiteral)
{
    // The quote in the name is doubled, or the literal would end after "it".
    EXPECT_EQ("SELECT * FROM 'it''s'", SelectAllFrom("it's"));
    EXPECT_EQ("SELECT rowid,* FROM 'it''s'", AddRowidColumn(SelectAllFrom("it's")));
    // SQLite also knows the rowid as oid, which still reaches it in a table that has a column of
    // its own called rowid.
    EXPECT_EQ("SELECT oid,* FROM 'sh'", AddRowidColumn(SelectAllFrom("sh"), "oid"));
}
