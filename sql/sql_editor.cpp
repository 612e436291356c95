/*
 * Sets up a styled-text control for SQL: the constructor gives it font, colours, lexer and
 * keywords, then ties key presses, typed characters, chosen completions and lost focus to their
 * handlers. One word list serves both the colouring and, through SqlKeywords, the completion list.
 * The style constants are shared by the constructor's starting colours and the later setters, so
 * both act on the same parts of the text.
 */
#include "sql/sql_editor.h"

#include <wx/font.h>

#include "app/ids.h"

namespace {

// The SQL vocabulary of the engine. The lexer folds each word to lower case
// before looking it up, so the lower-case half is the one it matches.
const char kKeywords[] =
    "ALL ABORT AFTER AND AS ASC ATTACH BEFORE BEGIN BETWEEN BLOB BOOLEAN BY CASCADE CASE CHARACTER CHECK "
    "CLOB CLUSTER COLLATE COMMIT CONFLICT CONSTRAINT COPY CREATE CROSS DATABASE DEFAULT DEFERRABLE DEFERRED "
    "DELETE DELIMITERS DESC DETACH DISTINCT DROP EACH ELSE END EXCEPT EXPLAIN FAIL FLOAT FOR FOREIGN FROM "
    "FULL GLOB GROUP HAVING IGNORE IMMEDIATE IN INDEX INITIALLY INNER INSERT INSTEAD INTEGER INTERSECT INTO "
    "IS ISNULL JOIN KEY LEFT LIKE LIMIT MATCH NATURAL NATIONAL NOT NOTNULL NULL NUMERIC NVARCHAR OF OFFSET "
    "ON OR ORDER OUTER PRAGMA PRIMARY RAISE REFERENCES REPLACE RESTRICT RIGHT ROLLBACK ROW SELECT SET "
    "STATEMENT TABLE TEMP TEMPORARY TEXT THEN TIMESTAMP TRANSACTION TRIGGER UNION UNIQUE UPDATE USING "
    "VACUUM VALUES VARCHAR VARYING VIEW WHEN WHERE "
    "all abort after and as asc attach before begin between blob boolean by cascade case character check "
    "clob cluster collate commit conflict constraint copy create cross database default deferrable deferred "
    "delete delimiters desc detach distinct drop each else end except explain fail float for foreign from "
    "full glob group having ignore immediate in index initially inner insert instead integer intersect into "
    "is isnull join key left like limit match natural national not notnull null numeric nvarchar of offset "
    "on or order outer pragma primary raise references replace restrict right rollback row select set "
    "statement table temp temporary text then timestamp transaction trigger union unique update using "
    "vacuum values varchar varying view when where";

// This lexer marks single-quoted literals as "character" text and double-quoted
// text as "string"; in SQL double quotes make names, so they take the names colour.
constexpr int kNumberStyle = wxSTC_SQL_NUMBER;
constexpr int kKeywordStyle = wxSTC_SQL_WORD;
constexpr int kLiteralStyle = wxSTC_SQL_CHARACTER;
constexpr int kQuotedNameStyle = wxSTC_SQL_STRING;
constexpr int kOperatorStyle = wxSTC_SQL_OPERATOR;
constexpr int kNameStyle = wxSTC_SQL_IDENTIFIER;

} // namespace

dbSqlEditor::dbSqlEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxStyledTextCtrl(parent, id, pos, size, style)
{
    wxFont font(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "",
                wxFONTENCODING_DEFAULT);
    StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    // Copies the default style, font included, onto the other styles. It must follow StyleSetFont
    // and come before the colours and the bold, which it would wipe out.
    StyleClearAll();

    struct StyleColour {
        int style;
        unsigned char red, green, blue;
    };
    static const StyleColour kColours[] = {
        {wxSTC_SQL_DEFAULT, 128, 128, 128},
        {wxSTC_SQL_COMMENT, 0, 127, 0},
        {wxSTC_SQL_COMMENTLINE, 0, 127, 0},
        // Block comments opening with /** or /*! are comments like any other.
        {wxSTC_SQL_COMMENTDOC, 0, 127, 0},
        {kNumberStyle, 128, 0, 255},
        {kKeywordStyle, 0, 0, 255},
        {kLiteralStyle, 255, 0, 0},
        {kQuotedNameStyle, 0, 0, 0},
        {wxSTC_SQL_SQLPLUS, 0, 127, 127},
        {wxSTC_SQL_SQLPLUS_PROMPT, 127, 127, 127},
        {kOperatorStyle, 0, 0, 0},
        {kNameStyle, 0, 0, 0},
    };
    for (const StyleColour& entry : kColours)
        StyleSetForeground(entry.style, wxColour(entry.red, entry.green, entry.blue));

    StyleSetBold(kKeywordStyle, true);
    // Comes after the colour table, so its colour is the one that holds for line comments; #007f00
    // is the table's 0, 127, 0.
    StyleSetSpec(wxSTC_SQL_COMMENTLINE, "fore:#007f00,bold,face:Arial,size:9");
    SetLexer(wxSTC_LEX_SQL);
    // Words of set 0 get wxSTC_SQL_WORD, the style behind kKeywordStyle.
    SetKeyWords(0, kKeywords);
    Bind(wxEVT_KEY_DOWN, &dbSqlEditor::OnKeyDown, this);
    Bind(wxEVT_STC_CHARADDED, &dbSqlEditor::OnCharAdded, this);
    Bind(wxEVT_STC_AUTOCOMP_SELECTION, &dbSqlEditor::OnCompletionChosen, this);
    Bind(wxEVT_KILL_FOCUS, &dbSqlEditor::OnFocusLost, this);
}

// Keeps the words equal to their own capitals, so "ALL" is taken and "all" passed over. A new
// keyword has to go into both halves of kKeywords: the lower-case one gets it coloured, the
// upper-case one gets it returned here.
std::vector<wxString> SqlKeywords()
{
    std::vector<wxString> words;
    for (const wxString& word : wxSplit(kKeywords, ' ', '\0'))
        if (!word.empty() && word == word.Upper())
            words.push_back(word);
    return words;
}

// The two shortcuts return without Skip, so the control does not also put a line break or a space
// into the text. Other keys are skipped on to its normal handling.
void dbSqlEditor::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // The modifiers are compared as a whole, so Ctrl+Shift+Enter does not run the statement.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_CONTROL) {
        // The window's command, which goes up to the main window like a menu's.
        wxCommandEvent run(wxEVT_MENU, ID_EXECUTE_STATEMENT);
        run.SetEventObject(this);
        ProcessWindowEvent(run);
        return;
    }
    if (key == WXK_SPACE && event.GetModifiers() == wxMOD_CONTROL) {
        ShowCompletion(true);
        return;
    }
    event.Skip();
}

// InsertText does not count as typing: no character-added event follows, so text put in here opens
// no completion list.
void dbSqlEditor::ReplaceText(const wxString& text)
{
    ClearAll();
    InsertText(0, text);
}

// Only the foreground changes, so keywords stay bold. The constructor colours the styles without
// filling the colour members, so the getter has a colour to give only after its setter has run.
void dbSqlEditor::SetKeywordsColour(wxColour colour)
{
    m_keywordsColour = colour;
    StyleSetForeground(kKeywordStyle, colour);
}

void dbSqlEditor::SetNumbersColour(wxColour colour)
{
    m_numbersColour = colour;
    StyleSetForeground(kNumberStyle, colour);
}

// Reaches single-quoted literals only; double-quoted text follows SetNamesColour.
void dbSqlEditor::SetStringsColour(wxColour colour)
{
    m_stringsColour = colour;
    StyleSetForeground(kLiteralStyle, colour);
}

void dbSqlEditor::SetPunctuationColour(wxColour colour)
{
    m_punctuationColour = colour;
    StyleSetForeground(kOperatorStyle, colour);
}

// Sets both name styles, so that a name looks the same with and without double quotes.
void dbSqlEditor::SetNamesColour(wxColour colour)
{
    m_namesColour = colour;
    StyleSetForeground(kNameStyle, colour);
    StyleSetForeground(kQuotedNameStyle, colour);
}
