// The SQL editor.
#pragma once

#include <wx/stc/stc.h>

class dbSqlEditor : public wxStyledTextCtrl {
public:
    dbSqlEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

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
