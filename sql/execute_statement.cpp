// File > Execute Statement: one statement of the editor, or the text selected.
#include "app/frame.h"
#include "app/globals.h"
#include "db/text.h"
#include "sql/sql_editor.h"
#include "sql/statement_split.h"

wxString dbSqlEditor::GetTextToRun(int& start)
{
    start = GetSelectionStart();
    if (GetSelectionStart() != GetSelectionEnd())
        return GetSelectedText();
    // The editor's positions count the bytes of its UTF-8 text.
    const wxCharBuffer raw = GetTextRaw();
    const std::string bytes(raw.data(), raw.length());
    dbStatementSpan span;
    if (!StatementAt(bytes, size_t(GetCurrentPos()), span))
        return wxString();
    start = int(span.offset);
    return dbText(bytes.substr(span.offset, span.length));
}

void dbFrame::OnExecuteStatement(wxCommandEvent& event)
{
    int start = 0;
    const wxString text = g_sqlEditor->GetTextToRun(start);
    ExecuteText(text, start, &event);
}
