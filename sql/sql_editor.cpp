#include "sql/sql_editor.h"

dbSqlEditor::dbSqlEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxStyledTextCtrl(parent, id, pos, size, style)
{
}

void dbSqlEditor::SetKeywordsColour(wxColour colour) { m_keywordsColour = colour; }
void dbSqlEditor::SetNumbersColour(wxColour colour) { m_numbersColour = colour; }
void dbSqlEditor::SetStringsColour(wxColour colour) { m_stringsColour = colour; }
void dbSqlEditor::SetPunctuationColour(wxColour colour) { m_punctuationColour = colour; }
void dbSqlEditor::SetNamesColour(wxColour colour) { m_namesColour = colour; }
