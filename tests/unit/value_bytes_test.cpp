// The value viewer's bytes: hexadecimal typed in, the characters shown beside the
// bytes, and edits of the hexadecimal view.
#include <gtest/gtest.h>

#include "db/encoding.h"
#include "grid/hex_table.h"
#include "grid/value_bytes.h"
#include "test_support.h"

namespace {

wxString Shown(const std::string& bytes, const dbEncoding& encoding)
{
    wxString shown;
    for (wxUniChar::value_type c : ByteCharacters(bytes, encoding))
        shown += wxUniChar(c);
    return shown;
}

} // namespace

TEST(ValueBytes, ReadsHexadecimalDigits)
{
    const struct {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"e9", true, "\xE9"}, {"41 42\t43", true, "ABC"}, {"", true, ""}, {"4", false, ""}, {"4g", false, ""},
        {"00ff", true, std::string("\0\xFF", 2)},
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(c.ok, ParseHexBytes(c.text, bytes)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.bytes, bytes) << c.text;
        }
    }
}

TEST(ValueBytes, ShowsEachCharacterAtItsFirstByte)
{
    // UTF-8: é takes two bytes; a byte that is no UTF-8 shows as the Latin-1 character
    // it spells and a control as its mark, as the grid's cells show them.
    EXPECT_EQ(wxString::FromUTF8("aé  é\uFFFD\u00B6\u2192\u00FF\uFFFDx"),
              Shown("a\xC3\xA9 \xE9\x01\n\t\xFF\x85x", dbEncoding()));
    // A valid sequence of the block that stands for such bytes stays three bytes.
    EXPECT_EQ(wxString::FromUTF8("ï\uFFFD©"), Shown("\xEF\x9F\xA9", dbEncoding()));
    // Windows-1251: one byte a letter.
    EXPECT_EQ(wxString::FromUTF8("Жж"), Shown("\xC6\xE6", NamedEncoding("WINDOWS-1251")));
    EXPECT_EQ("4 bytes, 3 characters in UTF-8 (some bytes are not valid there)",
              ValueSummary("a\xC3\xA9\xE9", dbEncoding()));
    EXPECT_EQ("2 bytes, 2 characters in WINDOWS-1251", ValueSummary("\xC6\xE6", NamedEncoding("WINDOWS-1251")));
}

TEST(HexTable, EditsReplaceInsertTakeOutAndAppend)
{
    std::string bytes = "abc";
    dbHexTable table(bytes, dbEncoding());
    table.SetValue(0, 1, "42");
    EXPECT_EQ("aBc", bytes);
    table.SetValue(0, 1, "58 59");  // two bytes in the place of one
    EXPECT_EQ("aXYc", bytes);
    table.SetValue(0, 0, "");
    EXPECT_EQ("XYc", bytes);
    table.SetValue(0, 3, "21");     // the cell after the last byte
    EXPECT_EQ("XYc!", bytes);
    table.SetValue(0, 9, "21");     // beyond it: nothing
    table.SetValue(0, 1, "zz");
    EXPECT_EQ("XYc!", bytes);
    table.Update();
    EXPECT_EQ("59", table.GetValue(0, 1));
    EXPECT_EQ("XYc!", table.GetValue(0, dbHexTable::kBytesPerRow));
    EXPECT_EQ("", table.GetValue(0, 4));

    bytes.assign(16, 'x');
    table.Update();
    EXPECT_EQ(2, table.GetNumberRows()) << "a row for the byte to append";
    EXPECT_EQ("00000010", table.GetRowLabelValue(1));
    EXPECT_EQ(16, table.Position(1, 0));
    EXPECT_EQ(-1, table.Position(1, 1));
}
