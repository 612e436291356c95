// The SQL editor: a styled-text control with the SQL lexer and five colours the
// user can change.
#pragma once

#include <vector>
#include <wx/stc/stc.h>

// The SQL keywords the editor colours, in capitals.
std::vector<wxString> SqlKeywords();

class dbSqlEditor : public wxStyledTextCtrl {
public:
    dbSqlEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

    // Replaces the whole text the one way other commands may: ClearAll, then
    // InsertText at 0, which leaves the caret at the start.
    void ReplaceText(const wxString& text);

    // What Execute Statement runs: the text selected, or else the statement under
    // the caret with its semicolon; start: the editor's position where it begins.
    wxString GetTextToRun(int& start);

    // Ctrl+Enter runs the statement (File > Execute Statement); Ctrl+Space offers the
    // words that complete the one being typed.
    void OnKeyDown(wxKeyEvent& event);

    // The editor's list of the words that complete the one before the caret (see
    // CompletionWords); without asked, only once three of its letters are typed.
    void ShowCompletion(bool asked);
    // Typing offers the words from the third letter of a word on.
    void OnCharAdded(wxStyledTextEvent& event);
    // The word chosen replaces the whole word it completes.
    void OnCompletionChosen(wxStyledTextEvent& event);
    // The list closes when the focus leaves the editor for another control or a dialog.
    void OnFocusLost(wxFocusEvent& event);

    // Each setter recolours the text already in the editor at once.
    void SetKeywordsColour(wxColour colour);
    void SetNumbersColour(wxColour colour);
    void SetStringsColour(wxColour colour);
    void SetPunctuationColour(wxColour colour);
    void SetNamesColour(wxColour colour);
    wxColour GetKeywordsColour() const { return m_keywordsColour; }
    wxColour GetNumbersColour() const { return m_numbersColour; }
    wxColour GetStringsColour() const { return m_stringsColour; }
    wxColour GetPunctuationColour() const { return m_punctuationColour; }
    wxColour GetNamesColour() const { return m_namesColour; }

private:
    wxColour m_keywordsColour;
    wxColour m_numbersColour;
    wxColour m_stringsColour;
    wxColour m_punctuationColour;
    wxColour m_namesColour;
};
