// The main window.
#pragma once

#include <string>
#include <wx/arrstr.h>
#include <wx/frame.h>

class wxCloseEvent;
class wxCommandEvent;
class wxKeyEvent;
class wxListEvent;
class wxFindDialogEvent;

class dbFrame : public wxFrame {
public:
    dbFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~dbFrame() override;

    // Makes the database at path current: the window's title, commands, tables
    // list and pages follow it. A path that cannot be opened leaves everything as
    // it was and reports "Error: " and the reason on the Messages page.
    bool OpenDatabase(const wxString& path);

    // File > Open Recent: the database of entry index, unless its file is gone (the
    // entry is then taken off, with a message); the open-transaction question first.
    bool OpenRecentFile(size_t index);
    // The first of the files dropped onto the window, as Open DB opens it.
    bool OpenDroppedFiles(const wxArrayString& files);

    // The title for the current database: its file's name, whether it is
    // read-only and whether a transaction is open.
    void UpdateTitle();

    // With a transaction open, asks whether to commit it or roll it back (or,
    // when canCancel, to cancel) and does so; false when the user cancelled or
    // the commit failed, so the database must stay as it is.
    bool SettleTransaction(bool canCancel);

    // Runs text as File > Execute runs the editor's: each statement in turn, the
    // report on the Messages page, the history, the grid and the pages brought up to date.
    // textStart: the editor's position where text begins, for the caret to go to the
    // statement that failed; cause: the user's event that asked for it (see MayStartCommand).
    void ExecuteText(const wxString& text, int textStart, const wxEvent* cause = nullptr);

    // File > Check Integrity on the open database's file: the rows of the check on
    // the Messages page.
    void CheckIntegrity();
    // File > Convert to Version 3: the open version-2 database written as a new
    // version-3 file at path; the report (or the error) on the Messages page.
    void ConvertToVersion3(const wxString& path, bool keepTexts);
    // File > Dump SQL: the open database's SQL dump written to path.
    void DumpSql(const wxString& path);
    // File > Import CSV: the dialog for the CSV file at path, then the import with its
    // progress; the outcome on the Messages page. False when nothing was imported.
    bool ImportCsvFile(const wxString& path);

    // View > Encoding: the text of the open database, and of those opened later, is
    // read and typed in the encoding iconv calls name (empty: the bytes as they are).
    // An unknown name changes nothing and reports "Error: " on the Messages page.
    bool UseEncoding(const std::string& name);

    // Settings (the "prefs" and "history" files in the working directory).
    int ReadStartupSettings();  // geometry and last database; returns the sash position
    void LoadPreferences();     // row limit and colours
    void LoadHistory();
    void SaveSettings();        // everything, at exit
    void SavePreferences();     // row limit and colours

    void OnExit(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExecute(wxCommandEvent& event);
    // File > Execute Statement, Ctrl+Enter in the editor: the statement under the
    // caret, or the text selected.
    void OnExecuteStatement(wxCommandEvent& event);
    void OnNewDatabase(wxCommandEvent& event);
    void OnOpenDatabase(wxCommandEvent& event);
    void OnRecentFile(wxCommandEvent& event);
    void OnCheckIntegrity(wxCommandEvent& event);
    void OnConvertToVersion3(wxCommandEvent& event);
    void OnDumpSql(wxCommandEvent& event);
    void OnImportCsv(wxCommandEvent& event);
    void OnEncoding(wxCommandEvent& event);
    void OnTableSelected(wxListEvent& event);
    void OnHistorySelected(wxCommandEvent& event);
    void OnQueryChoice(wxCommandEvent& event);
    void OnLoadSql(wxCommandEvent& event);
    void OnSaveSql(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    // Edit > Value: the value viewer on the grid cursor's cell.
    void OnValueViewer(wxCommandEvent& event);
    // Find in the Data page's rows: the dialog, and F3 and Shift+F3 for the next
    // and the previous cell holding the same text.
    void OnFind(wxCommandEvent& event);
    void OnFindAgain(wxCommandEvent& event);
    void OnFindDialog(wxFindDialogEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnMaxRowsEnter(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // F6 and Shift+F6 between the window's areas, Ctrl+PageUp and Ctrl+PageDown
    // between the detail pages, wherever the focus is.
    void OnCharHook(wxKeyEvent& event);

private:
    wxDECLARE_CLASS(dbFrame);
    wxDECLARE_EVENT_TABLE();
};
