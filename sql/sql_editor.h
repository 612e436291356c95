// The SQL editor: a styled-text control with the SQL lexer and five colours the
// user can change.
#pragma once

#include <wx/stc/stc.h>

class dbSqlEditor : public wxStyledTextCtrl {
public:
    dbSqlEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

    // Replaces the whole text the one way other commands may: ClearAll, then
    // InsertText at 0, which leaves the caret at the start.
    void ReplaceText(const wxString& text);

    // What Execute Statement runs: the text selected, or else the statement under
    // the caret with its semicolon.
    wxString GetTextToRun();

    // Ctrl+Enter runs the statement (File > Execute Statement).
    void OnKeyDown(wxKeyEvent& event);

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
