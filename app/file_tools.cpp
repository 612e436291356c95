/*
 * Runs the File menu's work on the open database's file and writes each outcome to the Messages
 * page. The On... handlers check that a database is open, ask for a path where one is needed, and
 * leave the work to CheckIntegrity, ConvertToVersion3 and DumpSql, which take their input as
 * arguments or from the globals. EnableDatabaseCommands keeps the menu in step with whether a
 * database is open.
 */
#include "app/file_tools.h"

#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "app/pane_focus.h"
#include "db/connection.h"
#include "db/file_check.h"
#include "db/text.h"

namespace {

// The check box the Convert to Version 3 dialog adds: whether every value keeps its text.
class dbKeepTextsChoice : public wxFileDialogCustomizeHook {
public:
    void AddCustomControls(wxFileDialogCustomize& customizer) override
    {
        m_box = customizer.AddCheckBox("&Keep every value's text exactly (TEXT for the columns where it would change)");
    }
    // The check box exists only as long as the dialog, so its state is copied here when the dialog
    // is accepted, for reading after ShowModal.
    void TransferDataFromCustomControls() override { m_keepTexts = m_box->GetValue(); }

    bool m_keepTexts = false;

private:
    wxFileDialogCheckBox* m_box = nullptr;
};

} // namespace

// Needs g_fileMenu, so the menu bar must be built first. Called again after each open, since the
// new file may be of another version.
void EnableDatabaseCommands(bool open)
{
    for (int id : {ID_EXECUTE, ID_EXECUTE_STATEMENT, ID_EXPORT, ID_CHECK_INTEGRITY, ID_DUMP_SQL, ID_IMPORT_CSV})
        g_fileMenu->Enable(id, open);
    // Tests open first, so a closed database never has its connection asked. Only a version 2 file
    // can be converted.
    g_fileMenu->Enable(ID_CONVERT_TO_V3, open && g_connection && g_connection->IsVersion2());
}

void dbFrame::CheckIntegrity()
{
    if (!g_dbOpen)
        return;
    std::vector<std::string> rows, notes;
    std::string error;
    // Hands over the file's path, not g_connection. The rows and notes are shown only when the
    // check itself could run, whatever it found.
    if (!CheckDatabaseFile(dbBytes(g_dbPath->GetFullPath()), rows, notes, error)) {
        g_messagesText->SetValue("Error: " + dbText(error));
        return;
    }
    wxString text = "Integrity check of " + g_dbPath->GetFullName() + ":\n";
    for (const std::string& row : rows)
        text += dbText(row) + "\n";
    for (const std::string& note : notes)
        text += dbText(note) + "\n";
    g_messagesText->SetValue(text);
}

void dbFrame::ConvertToVersion3(const wxString& path, bool keepTexts)
{
    std::vector<wxString> report;
    wxString error;
    const bool converted = g_connection->ConvertToVersion3(path, keepTexts, true, report, error);
    wxString text;
    for (const wxString& line : report)
        text += line + "\n";
    g_messagesText->SetValue(converted ? text : "Error: " + error);
}

void dbFrame::DumpSql(const wxString& path)
{
    std::string sql;
    wxString error;
    // The whole dump is built in memory before the file is opened, so a dump that fails leaves an
    // existing file at path as it was.
    if (!g_connection->Dump(sql, error)) {
        g_messagesText->SetValue("Error: " + error);
        return;
    }
    // Binary mode keeps line ends as the dump has them, where text mode on Windows would change
    // them.
    wxFFile file(path, "wb");
    // Close belongs to the test: buffered bytes may reach the disk only then, and a full disk
    // would show up there.
    if (!file.IsOpened() || file.Write(sql.data(), sql.size()) != sql.size() || !file.Close()) {
        g_messagesText->SetValue("Error: unable to write " + path);
        return;
    }
    g_messagesText->SetValue("Wrote the SQL dump of " + g_dbPath->GetFullName() + " to " + path + ".");
}

void dbFrame::OnCheckIntegrity(wxCommandEvent&)
{
    CheckIntegrity();
    // Its rows are what the user asked for.
    ShowPage(g_outputBook, 0);
}

void dbFrame::OnConvertToVersion3(wxCommandEvent&)
{
    if (!g_dbOpen || !g_connection->IsVersion2())
        return;
    wxFileDialog dialog(this, "Convert to version 3", g_dbPath->GetPath(), g_dbPath->GetName() + "-v3.db",
                        "All files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // The dialog keeps a reference to this hook, so it must live until ShowModal has returned.
    dbKeepTextsChoice keepTexts;
    dialog.SetCustomizeHook(keepTexts);
    if (dialog.ShowModal() == wxID_OK)
        ConvertToVersion3(dialog.GetPath(), keepTexts.m_keepTexts);
}

void dbFrame::OnDumpSql(wxCommandEvent&)
{
    if (!g_dbOpen)
        return;
    wxFileDialog dialog(this, "Dump SQL", g_dbPath->GetPath(), g_dbPath->GetName() + ".sql", "All files (*.*)|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        DumpSql(dialog.GetPath());
}
