// The value viewer: one stored value whole, as text with line numbers and as its
// bytes in hexadecimal beside their characters, its length and the encoding it is
// read in; edited in either view, loaded from a file or saved to one byte for byte.
#pragma once

#include <optional>
#include <string>
#include <wx/dialog.h>

#include "db/encoding.h"

class dbHexTable;
class wxGrid;
class wxGridEvent;
class wxNotebook;
class wxStaticText;
class wxStyledTextCtrl;
class wxStyledTextEvent;

// What may become of the value the viewer shows.
struct dbValueAccess {
    wxString m_readOnly;         // why it can be seen and saved to a file, not changed; empty: it can
    bool m_blob = false;         // a BLOB, written back as one
    bool m_loadsAsBlob = false;  // a value loaded from a file becomes a BLOB
};

class dbValueDialog : public wxDialog {
public:
    // stored: the value's bytes as the file holds them, none for NULL.
    dbValueDialog(wxWindow* parent, const wxString& title, const std::optional<std::string>& stored,
                  const dbEncoding& encoding, const dbValueAccess& access);

    // The value's bytes as they are now; whether the user changed it; whether it is
    // to be written as a BLOB.
    const std::string& GetBytes() const { return m_bytes; }
    bool IsChanged() const { return m_changed; }
    bool IsBlob() const { return m_access.m_blob; }

    // The value becomes the file's bytes; false, with a message, when it cannot be read.
    bool LoadFromFile(const wxString& path);
    // The value's bytes become the file's; false, with a message, when it cannot be written.
    bool SaveToFile(const wxString& path);

    wxStyledTextCtrl* GetTextView() const { return m_text; }
    wxGrid* GetHexView() const { return m_hex; }
    wxNotebook* GetPages() const { return m_pages; }

    void OnTextChanged(wxStyledTextEvent& event);
    void OnHexChanging(wxGridEvent& event);
    void OnHexChanged(wxGridEvent& event);
    void OnLoad(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    // OK only with a value the file can hold: a text without a zero byte, or a BLOB.
    void OnOk(wxCommandEvent& event);

private:
    // Both views and the summary show the bytes anew.
    void ShowBytes();
    void ShowSummary();
    void ShowProblem(const wxString& problem);
    void Changed();

    std::string m_bytes;
    dbEncoding m_encoding;
    dbValueAccess m_access;
    bool m_null;
    bool m_changed = false;
    bool m_showing = false;  // the program itself is filling the text view
    bool m_textFits = true;  // the text typed can be written in the encoding
    wxNotebook* m_pages;
    wxStyledTextCtrl* m_text;
    wxGrid* m_hex;
    dbHexTable* m_hexTable;
    wxStaticText* m_summary;
    wxStaticText* m_problem;
};

// Whether a double click on a value opens the viewer instead of the cell's editor:
// it is long, has line breaks or holds bytes that are not valid text (a zero byte among
// them, which the cell's editor cannot hold).
bool OpensInValueViewer(const wxString& value);
