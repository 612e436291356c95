/*
 * Moves SQL text between files and the editor. Loading reads the raw bytes, decodes them and
 * replaces the editor's text; saving encodes the text as UTF-8 and writes it through a temporary
 * file. The lower functions return their error as text, and LoadSqlFile and SaveSqlFile show it in
 * the messages pane, so the menu handlers can ignore the result.
 */
#include "sql/sql_files.h"

#include <wx/filedlg.h>
#include <wx/file.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/text.h"
#include "sql/sql_editor.h"

namespace {

// Takes the reason from the last system error, so it must be called before anything else that
// could change that.
wxString FileError(const char* what, const wxString& path)
{
    return wxString::Format("cannot %s the file %s: %s", what, path, wxSysErrorMsgStr());
}

} // namespace

bool ReadFileBytes(const wxString& path, std::string& bytes, wxString& error)
{
    // The reason goes to the caller, not to the toolkit's log window.
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(path, wxFile::read)) {
        error = FileError("open", path);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    // Reads until a count of 0 marks the end: 70000 bytes come as 65536, then 4464, then 0.
    for (;;) {
        const ssize_t count = file.Read(buffer, sizeof buffer);
        if (count == wxInvalidOffset) {
            error = FileError("read", path);
            return false;
        }
        if (count == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

wxString SqlFileText(const std::string& bytes)
{
    const std::string text = bytes.substr(0, bytes.find('\0'));
    if (dbIsValidUtf8(text))
        return wxString::FromUTF8(text.data(), text.size());
    // ISO 8859-1 has a character for each byte value, so text that is not valid UTF-8 still loads:
    // a lone byte E9 becomes é.
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

bool WriteSqlFile(const wxString& path, const wxString& text, wxString& error)
{
    wxLogNull quiet;
    // The target is replaced only by Commit, so a failed write leaves the old file as it was.
    wxTempFile file;
    if (!file.Open(path)) {
        error = FileError("create", path);
        return false;
    }
    const wxScopedCharBuffer bytes = text.utf8_str();
    if (!file.Write(bytes.data(), bytes.length()) || !file.Commit()) {
        error = FileError("write", path);
        file.Discard();
        return false;
    }
    return true;
}

bool LoadSqlFile(const wxString& path)
{
    std::string bytes;
    wxString error;
    // A failed read returns before the editor is touched, which keeps the text already there.
    if (!ReadFileBytes(path, bytes, error)) {
        g_messagesText->SetValue("Error: " + error);
        return false;
    }
    g_sqlEditor->ReplaceText(SqlFileText(bytes));
    if (bytes.find('\0') != std::string::npos)
        g_messagesText->SetValue("The file " + path + " holds a zero byte; only the text before it was loaded.");
    return true;
}

bool SaveSqlFile(const wxString& path)
{
    wxString error;
    if (!WriteSqlFile(path, g_sqlEditor->GetText(), error)) {
        g_messagesText->SetValue("Error: " + error);
        return false;
    }
    return true;
}

void dbFrame::OnLoadSql(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Open SQL file", wxGetHomeDir(), "", "SQL files (*.sql)|*.sql", wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK)
        LoadSqlFile(dialog.GetPath());
}

void dbFrame::OnSaveSql(wxCommandEvent&)
{
    // The SQL filter first, as Load has it.
    wxFileDialog dialog(this, "Save SQL", "", "save.sql",
                        "SQL files (*.sql)|*.sql|Text files (*.txt)|*.txt|All files (*)|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        SaveSqlFile(dialog.GetPath());
}
