/*
 * Checks that dbText turns bytes of any encoding into a wxString from which dbBytes restores them
 * exactly, and that each SQL quoting function doubles just the quote character it wraps with.
 */
#include <gtest/gtest.h>

#include "db/quote.h"
#include "db/text.h"

TEST(DbText, EveryByteStringComesBackUnchanged)
{
    const std::string cases[] = {
        "",
        "plain ascii",
        "caf\xC3\xA9",                  // UTF-8
        "caf\xE9",                      // Latin-1
        "\xE9t\xC3\xA9 \xFF",           // both in one text
        "\xF0\x9F\x98\x80",             // a four-byte sequence
        "\xE2\x82",                     // a sequence cut short
        "\xC0\xAF",                     // an overlong form
        "\xED\xA0\x80",                 // a surrogate
        "\xEF\x9E\x80",                 // valid UTF-8 of a character the mapping uses itself
        "\x01\x7F\t\n",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        const wxString text = dbText(bytes);
        // Catches a conversion that gives up by returning an empty text.
        EXPECT_EQ(bytes.empty(), text.empty());
        EXPECT_EQ(bytes, dbBytes(text));
    }
}

TEST(DbText, ValidUtf8IsDecodedAndLatin1IsKeptVisible)
{
    EXPECT_EQ(wxString(L"caf\u00E9"), dbText("caf\xC3\xA9"));
    // The lone byte E9 is kept as one character beside the three letters, which makes 4.
    EXPECT_EQ(4u, dbText("caf\xE9").length());
    EXPECT_TRUE(dbIsValidUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(dbIsValidUtf8("caf\xE9"));
    EXPECT_EQ(wxString(), dbText(static_cast<const char*>(nullptr)));
}

TEST(Quoting, DoublesTheQuoteItUses)
{
    EXPECT_EQ("'it''s'", QuoteSqlText("it's"));
    EXPECT_EQ("''", QuoteSqlText(""));
    // Double quotes pass unchanged inside single ones; QuoteSqlName has it the other way round.
    EXPECT_EQ("'say \"hi\"'", QuoteSqlText("say \"hi\""));
    EXPECT_EQ("\"my \"\"table\"\"\"", QuoteSqlName("my \"table\""));
    EXPECT_EQ("\"it's\"", QuoteSqlName("it's"));
}
