// The SQL editor's completion list: shown by typing or Ctrl+Space, the word chosen
// put in place of the one typed.
#include <algorithm>

#include "app/globals.h"
#include "db/text.h"
#include "sql/completion.h"
#include "sql/sql_editor.h"
#include "sql/statement_split.h"

namespace {

// Letters typed before the list shows by itself.
const size_t kLettersBeforeCompletion = 3;

// Characters that cannot be in a list's word: between the words, and after one
// (which would mark its picture).
const char kWordSeparator = '\x1F';
const char kPictureSeparator = '\x1E';
// Typing one of these ends the list without choosing.
const char kStops[] = " ()[],;.=<>+-*/|'!%&~\t\r\n";

bool IsWordCharacter(int c)
{
    return c == '_' || c == '"' || c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
        || (c >= 'A' && c <= 'Z');
}

std::string Bytes(const wxCharBuffer& raw)
{
    return std::string(raw.data(), raw.length());
}

} // namespace

void dbSqlEditor::ShowCompletion(bool asked)
{
    const std::string bytes = Bytes(GetTextRaw());
    const size_t caret = size_t(GetCurrentPos());
    const size_t start = CompletionWordStart(bytes, caret);
    const wxString prefix = dbText(bytes.substr(start, caret - start));
    // No completion inside a literal or a comment.
    Colourise(0, int(caret));
    const int style = caret > 0 ? GetStyleAt(int(caret) - 1) : wxSTC_SQL_DEFAULT;
    const bool inText = style == wxSTC_SQL_CHARACTER || style == wxSTC_SQL_COMMENT
        || style == wxSTC_SQL_COMMENTLINE || style == wxSTC_SQL_COMMENTDOC;
    if (inText || (!asked && (prefix.StartsWith("\"") ? prefix.length() - 1 : prefix.length()) < kLettersBeforeCompletion)) {
        if (AutoCompActive())
            AutoCompCancel();
        return;
    }
    dbStatementSpan span;
    const std::string statement =
        StatementAt(bytes, caret, span) ? bytes.substr(span.offset, span.length) : std::string();
    const dbCompletionSchema schema = g_dbOpen ? ReadCompletionSchema(g_connection) : dbCompletionSchema();
    const std::vector<wxString> words = CompletionWords(prefix, statement, schema, SqlKeywords());
    // A word typed whole has nothing to complete; a list would take the Enter after it.
    const bool typedWhole = std::all_of(words.begin(), words.end(),
                                        [&prefix](const wxString& word) { return word.IsSameAs(prefix, false); });
    if (typedWhole) {
        if (AutoCompActive())
            AutoCompCancel();
        return;
    }
    wxString list;
    for (const wxString& word : words)
        list << (list.empty() ? "" : wxString(kWordSeparator)) << word;
    AutoCompSetSeparator(kWordSeparator);
    AutoCompSetTypeSeparator(kPictureSeparator);
    AutoCompSetOrder(wxSTC_ORDER_CUSTOM);
    AutoCompSetIgnoreCase(true);
    AutoCompSetCaseInsensitiveBehaviour(wxSTC_CASEINSENSITIVEBEHAVIOUR_IGNORECASE);
    // A quoted word does not begin as typed: the list stays and the choice is ours to put in.
    AutoCompSetAutoHide(false);
    AutoCompStops(kStops);
    AutoCompShow(int(caret - start), list);
    AutoCompSelect(words.front());
}

void dbSqlEditor::OnCharAdded(wxStyledTextEvent& event)
{
    event.Skip();
    // Once the editor has moved a list already shown to the word as now typed, which
    // would choose a word that begins as typed over the one first in the list.
    if (IsWordCharacter(event.GetKey()))
        CallAfter([this] { ShowCompletion(false); });
}

void dbSqlEditor::OnCompletionChosen(wxStyledTextEvent& event)
{
    const wxString chosen = event.GetText();
    AutoCompCancel();
    const std::string bytes = Bytes(GetTextRaw());
    const size_t caret = size_t(GetCurrentPos());
    size_t end = caret;
    while (end < bytes.size() && IsWordCharacter(static_cast<unsigned char>(bytes[end])))
        ++end;
    SetTargetRange(int(CompletionWordStart(bytes, caret)), int(end));
    ReplaceTarget(chosen);
    GotoPos(GetTargetEnd());
}

void dbSqlEditor::OnFocusLost(wxFocusEvent& event)
{
    event.Skip();
    // The toolkit keeps the list open when the focus goes, where it would float over
    // the control or the dialog the user works in now; only the list's own window
    // may take the focus from the editor without closing it.
    wxWindow* gainer = event.GetWindow();
    if (!gainer || !IsDescendant(gainer))
        AutoCompCancel();
}
