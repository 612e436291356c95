#include <gtest/gtest.h>

#include "db/text.h"
#include "grid/clean_text.h"
#include "grid/row_limit.h"
#include "grid/table_query.h"

TEST(CleanCellText, MakesOnePrintableLine)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"plain words", "plain words"},
        {"two\twords", "two words"},
        {"two\n\nlines", "two lines"},
        {"dos\r\nline", "dos line"},
        {"three   blanks", "three blanks"},
        {" leading and trailing ", " leading and trailing "},
        {"\t\t", " "},
        {"bell\x07 and del\x7F", "bell and del"},
        // A dropped character between blanks does not join them into one run.
        {"a \x01 b", "a  b"},
        {"caf\xC3\xA9 au lait", "caf au lait"},   // UTF-8 accent
        {"caf\xE9 au lait", "caf au lait"},       // Latin-1 accent
        {"\xE2\x82\xAC 5", " 5"},                 // a three-byte character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.shown, CleanCellText(dbText(c.stored)));
    }
}

TEST(CleanCellText, DropsAZeroCharacterAndGoesOn)
{
    EXPECT_EQ("ab", CleanCellText(wxString(L"a\0b", 3)));
}

TEST(RowLimit, ReadsAWholeNumber)
{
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
    EXPECT_EQ("SELECT * FROM 'it''s'", SelectAllFrom("it's"));
    EXPECT_EQ("SELECT rowid,* FROM 'it''s'", AddRowidColumn(SelectAllFrom("it's")));
}
