/*
 * Checks how the SQL editor styles its text and which colours and fonts those styles carry. Each
 * test puts a text into the frame's editor, has it styled in full, and looks up the style number
 * at the first character of a token. One test compares the styles and their look with fixed
 * values; the other changes the colours through the setters and expects existing text to follow.
 */
#include <wx/font.h>

#include "app/globals.h"
#include "gui/support/gui_test.h"
#include "sql/sql_editor.h"

using SqlEditor = FrameTest;

namespace {

// The style of the first character of the first copy of token in the text.
int StyleOf(const wxString& text, const wxString& token)
{
    const size_t at = text.find(token);
    EXPECT_NE(wxString::npos, at) << token;
    // The string index serves as the editor's position, which counts bytes, so the test texts must
    // stay ASCII. The search respects case, which lets select and SELECT lead to two different
    // places.
    return g_sqlEditor->GetStyleAt(static_cast<int>(at));
}

} // namespace

TEST_F(SqlEditor, ColoursEachRoleOfTheText)
{
    const wxString text = "select * from tbl where name = 'it''s' and \"my col\" = 12.5 or x2 = .5 -- note\n"
                          "/* block */ SELECT Last_Update FROM Tbl2 /** doc */ /*! bang */";
    g_sqlEditor->ReplaceText(text);
    EXPECT_EQ(0, g_sqlEditor->GetCurrentPos());
    // Scintilla styles text lazily, as it is shown. Styling from 0 to the end (-1) at once makes
    // the style numbers readable without waiting for a paint.
    g_sqlEditor->Colourise(0, -1);

    const int keyword = 5, number = 4, literal = 7, quotedName = 6, punctuation = 10, name = 11;
    struct Case {
        const char* token;
        int style;
    };
    const Case cases[] = {
        {"select", keyword}, {"SELECT", keyword}, {"where", keyword},
        {"*", punctuation}, {"=", punctuation},
        {"tbl", name}, {"Tbl2", name}, {"Last_Update", name}, {"x2", name},
        {"'it", literal}, {"''s'", literal}, {"s'", literal},  // a doubled quote does not end it
        {"\"my", quotedName}, {"col\"", quotedName},
        {"12.5", number}, {".5", number},
        {"-- note", 2}, {"note", 2}, {"/* block", 1},
        {"/** doc", 3}, {"/*! bang", 3},  // the lexer's other block comments
    };
    // The trace adds the token to a failure message, since the failing line is the same for every
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.style, StyleOf(text, c.token));
    }

    // The colours the settings gave the roles, keywords bold, line comments in their own face.
    EXPECT_EQ(wxColour(0, 0, 255), g_sqlEditor->StyleGetForeground(keyword));
    EXPECT_EQ(wxColour(128, 0, 255), g_sqlEditor->StyleGetForeground(number));
    EXPECT_EQ(wxColour(255, 0, 0), g_sqlEditor->StyleGetForeground(literal));
    EXPECT_EQ(wxColour(0, 0, 0), g_sqlEditor->StyleGetForeground(quotedName));
    EXPECT_EQ(wxColour(128, 128, 128), g_sqlEditor->StyleGetForeground(0));
    EXPECT_EQ(wxColour(0, 127, 0), g_sqlEditor->StyleGetForeground(1));
    EXPECT_EQ(wxColour(0, 127, 0), g_sqlEditor->StyleGetForeground(3));
    EXPECT_TRUE(g_sqlEditor->StyleGetBold(keyword));
    EXPECT_FALSE(g_sqlEditor->StyleGetBold(name));
    EXPECT_EQ(wxColour(0, 127, 0), g_sqlEditor->StyleGetForeground(2));
    EXPECT_TRUE(g_sqlEditor->StyleGetBold(2));
    EXPECT_EQ("Arial", g_sqlEditor->StyleGetFaceName(2));
    EXPECT_EQ(9, g_sqlEditor->StyleGetSize(2));
    EXPECT_EQ(10, g_sqlEditor->StyleGetSize(name));
}

TEST_F(SqlEditor, ColourSettersRecolourTextAlreadyThere)
{
    const wxString text = "select 'a', \"b\", c, 1 + 2";
    g_sqlEditor->ReplaceText(text);
    g_sqlEditor->Colourise(0, -1);
    // Kept from before the setters run, to show at the end that they did not restyle the text.
    const int literalStyle = StyleOf(text, "'a'");

    // Five different colours, so a setter that changed the wrong role would show up as a mismatch.
    const wxColour colours[] = {wxColour(1, 2, 3), wxColour(4, 5, 6), wxColour(7, 8, 9), wxColour(10, 11, 12),
                                wxColour(13, 14, 15)};
    g_sqlEditor->SetKeywordsColour(colours[0]);
    g_sqlEditor->SetNumbersColour(colours[1]);
    g_sqlEditor->SetStringsColour(colours[2]);
    g_sqlEditor->SetPunctuationColour(colours[3]);
    g_sqlEditor->SetNamesColour(colours[4]);

    struct Case {
        const char* token;
        wxColour colour, stored;
    };
    // The getters run here, after all five setters, so a later setter that overwrote an earlier
    // colour is caught. The token is "c," with its comma because a bare c would be found at index
    // 4, inside select, instead of at 17. Names in double quotes share the colour of plain names.
    const Case cases[] = {
        {"select", colours[0], g_sqlEditor->GetKeywordsColour()},
        {"1", colours[1], g_sqlEditor->GetNumbersColour()},
        {"'a'", colours[2], g_sqlEditor->GetStringsColour()},
        {"+", colours[3], g_sqlEditor->GetPunctuationColour()},
        {"c,", colours[4], g_sqlEditor->GetNamesColour()},
        {"\"b\"", colours[4], g_sqlEditor->GetNamesColour()},
    };
    // Each colour is checked twice: as the getter returns it and as the style at the token really
    // uses it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.colour, c.stored);
        EXPECT_EQ(c.colour, g_sqlEditor->StyleGetForeground(StyleOf(text, c.token)));
    }
    // The text itself was not touched: its styles stand, only their colours changed.
    EXPECT_EQ(literalStyle, StyleOf(text, "'a'"));
    EXPECT_EQ(text, g_sqlEditor->GetText());
}
