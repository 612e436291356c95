/*
 * Shows one value in a text editor and a hex grid and lets either change it. m_bytes is the value
 * itself: typed text is encoded into it by OnTextChanged, a hex edit or a loaded file is followed
 * by ShowBytes, which fills both views from it again, and Changed marks the value as the user's.
 * Because filling the editor raises the same event as typing, m_showing tells the two apart. OnOk
 * lets the dialog close only when the text could be encoded and the value may be stored.
 */
#include "grid/value_dialog.h"

#include <fstream>
#include <iterator>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include "db/text.h"
#include "grid/display_text.h"
#include "grid/hex_table.h"
#include "grid/value_bytes.h"

namespace {

// Numbered above wxID_HIGHEST so that they cannot meet the stock ids, such as wxID_OK, used in the
// same dialog.
enum {
    ID_TEXT_VIEW = wxID_HIGHEST + 1,
    ID_HEX_VIEW,
    ID_LOAD_VALUE,
    ID_SAVE_VALUE,
};

// A value longer than this opens in the viewer on a double click.
const size_t kLongValue = 200;

wxFont FixedFont()
{
    return wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
}

} // namespace

bool OpensInValueViewer(const wxString& value)
{
    // A value of exactly 200 characters still counts as short; the cheap tests come first, and the
    // conversion to bytes is made only when they all fail.
    return value.length() > kLongValue || HasLineBreak(value) || value.find(wxUniChar(0)) != wxString::npos
        || !dbIsValidUtf8(dbBytes(value));
}

dbValueDialog::dbValueDialog(wxWindow* parent, const wxString& title, const std::optional<std::string>& stored,
                             const dbEncoding& encoding, const dbValueAccess& access)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_bytes(stored.value_or(std::string())), m_encoding(encoding), m_access(access), m_null(!stored)
{
    const bool readOnly = !access.m_readOnly.empty();
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    m_summary = new wxStaticText(this, wxID_ANY, "");
    column->Add(m_summary, 0, wxEXPAND | wxALL, 8);

    m_pages = new wxNotebook(this, wxID_ANY);
    m_text = new wxStyledTextCtrl(m_pages, ID_TEXT_VIEW, wxDefaultPosition, wxSize(640, 320));
    m_text->StyleSetFont(wxSTC_STYLE_DEFAULT, FixedFont());
    // Copies the default style to all the others, so the font must be set before it.
    m_text->StyleClearAll();
    m_text->SetMarginType(0, wxSTC_MARGIN_NUMBER);
    m_text->SetMarginWidth(0, m_text->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
    m_text->SetMarginWidth(1, 0);
    m_text->SetWrapMode(wxSTC_WRAP_WORD);
    m_pages->AddPage(m_text, "Text", true);

    m_hex = new wxGrid(m_pages, ID_HEX_VIEW, wxDefaultPosition, wxSize(640, 320));
    m_hexTable = new dbHexTable(m_bytes, m_encoding);
    m_hexTable->SetReadOnly(readOnly);
    // With true the grid owns the table and deletes it; m_hexTable is only a second pointer to it.
    m_hex->SetTable(m_hexTable, true, wxGrid::wxGridSelectCells);
    m_hex->SetDefaultCellFont(FixedFont());
    m_hex->SetLabelFont(FixedFont());
    m_hex->SetRowLabelSize(wxGRID_AUTOSIZE);
    m_hex->SetColLabelSize(wxGRID_AUTOSIZE);
    m_hex->DisableDragRowSize();
    const int byteWidth = m_hex->GetTextExtent("WW").x + 8;
    for (int col = 0; col < dbHexTable::kBytesPerRow; ++col)
        m_hex->SetColSize(col, byteWidth);
    m_hex->SetColSize(dbHexTable::kBytesPerRow, m_hex->GetTextExtent(wxString('W', 17)).x + 8);
    m_pages->AddPage(m_hex, "Hex", false);
    column->Add(m_pages, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_problem = new wxStaticText(this, wxID_ANY, "");
    m_problem->SetForegroundColour(*wxRED);
    column->Add(m_problem, 0, wxEXPAND | wxALL, 8);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* load = new wxButton(this, ID_LOAD_VALUE, "&Load from File...");
    load->Enable(!readOnly);
    buttons->Add(load, 0, wxRIGHT, 4);
    buttons->Add(new wxButton(this, ID_SAVE_VALUE, "&Save to File..."));
    buttons->AddStretchSpacer();
    if (!readOnly)
        buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
    // A read-only value has no OK button, and its Close keeps wxID_CANCEL, so Escape works in both
    // cases.
    buttons->Add(new wxButton(this, wxID_CANCEL, readOnly ? "Close" : "Cancel"));
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);

    m_text->Bind(wxEVT_STC_CHANGE, &dbValueDialog::OnTextChanged, this);
    m_hex->Bind(wxEVT_GRID_CELL_CHANGING, &dbValueDialog::OnHexChanging, this);
    m_hex->Bind(wxEVT_GRID_CELL_CHANGED, &dbValueDialog::OnHexChanged, this);
    Bind(wxEVT_BUTTON, &dbValueDialog::OnLoad, this, ID_LOAD_VALUE);
    Bind(wxEVT_BUTTON, &dbValueDialog::OnSave, this, ID_SAVE_VALUE);
    Bind(wxEVT_BUTTON, &dbValueDialog::OnOk, this, wxID_OK);
    // Needs both views, the table and the summary label to exist already. The change handler is
    // bound by now, but m_showing keeps this first filling from counting as an edit.
    ShowBytes();
    m_text->SetReadOnly(readOnly);
}

void dbValueDialog::ShowBytes()
{
    // What the encoding cannot read goes in as the bytes it is, which the editor
    // shows as such and gives back unchanged.
    std::string utf8;
    m_encoding.ToUtf8(m_bytes, utf8);
    // ClearAll and AddTextRaw each raise the change event at once. Without this flag OnTextChanged
    // would take the emptied editor for the user's text, overwrite m_bytes and mark the value as
    // changed.
    m_showing = true;
    const bool readOnly = m_text->GetReadOnly();
    // The editor refuses changes from the program too while it is read-only, so the state is
    // lifted for the filling and then put back.
    m_text->SetReadOnly(false);
    m_text->ClearAll();
    m_text->AddTextRaw(utf8.data(), int(utf8.size()));
    m_text->SetReadOnly(readOnly);
    m_text->GotoPos(0);
    m_showing = false;
    m_textFits = true;
    m_hexTable->Update();
    ShowSummary();
}

void dbValueDialog::ShowSummary()
{
    // An untouched NULL has the same empty m_bytes as an empty text; only m_null tells them apart.
    // Once the user has changed something the value is no longer NULL, even if all the text is
    // deleted again.
    wxString summary = m_null && !m_changed ? wxString("NULL: no value, not even an empty text")
        : (m_access.m_blob ? "BLOB, " : "") + ValueSummary(m_bytes, m_encoding);
    if (!m_access.m_readOnly.empty())
        summary += ". Read-only: " + m_access.m_readOnly;
    m_summary->SetLabel(summary);
}

void dbValueDialog::ShowProblem(const wxString& problem)
{
    m_problem->SetLabel(problem);
}

void dbValueDialog::Changed()
{
    m_changed = true;
    ShowSummary();
}

void dbValueDialog::OnTextChanged(wxStyledTextEvent& event)
{
    event.Skip();
    if (m_showing)
        return;
    // The string is built with the buffer's length, so a zero byte in the text does not cut it
    // short.
    const wxCharBuffer raw = m_text->GetTextRaw();
    std::string bytes;
    std::string error;
    m_textFits = m_encoding.FromUtf8(std::string(raw.data(), raw.length()), bytes, error);
    ShowProblem(m_textFits ? wxString() : "Error: " + dbText(error));
    // m_bytes, the hex view and the summary stay at the last text that could be encoded, and OnOk
    // refuses to close until the text fits or ShowBytes replaces it.
    if (!m_textFits)
        return;
    m_bytes = bytes;
    m_hexTable->Update();
    Changed();
}

void dbValueDialog::OnHexChanging(wxGridEvent& event)
{
    std::string bytes;
    // The parsed bytes are dropped: this is only a check before the grid takes the new text. An
    // empty cell passes, as no digits are an even count; "4" alone is vetoed and the cell keeps
    // its old content.
    if (!ParseHexBytes(event.GetString(), bytes)) {
        ShowProblem("Type two hexadecimal digits for each byte (none to take the byte out).");
        event.Veto();
        return;
    }
    ShowProblem("");
    event.Skip();
}

void dbValueDialog::OnHexChanged(wxGridEvent& event)
{
    event.Skip();
    // The rows may change in number: not inside the grid's own notification.
    CallAfter([this] {
        ShowBytes();
        Changed();
    });
}

bool dbValueDialog::LoadFromFile(const wxString& path)
{
    std::ifstream in(dbBytes(path), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened is refused before m_bytes is touched. An empty file is
    // accepted and gives an empty value, not NULL.
    if (!in.good() && !in.eof()) {
        ShowProblem("Error: cannot read " + path);
        return false;
    }
    m_bytes = bytes;
    // Must come before ShowBytes, whose summary would otherwise still say NULL, since m_changed is
    // set only afterwards by Changed.
    m_null = false;
    m_access.m_blob = m_access.m_blob || m_access.m_loadsAsBlob;
    ShowBytes();
    Changed();
    ShowProblem("");
    return true;
}

bool dbValueDialog::SaveToFile(const wxString& path)
{
    std::ofstream out(dbBytes(path), std::ios::binary | std::ios::trunc);
    out.write(m_bytes.data(), std::streamsize(m_bytes.size()));
    // Closing writes out what is still buffered, so the test comes after it: a full disk may show
    // only here.
    out.close();
    if (!out) {
        ShowProblem("Error: cannot write " + path);
        return false;
    }
    ShowProblem(wxString::Format("Saved %zu bytes to ", m_bytes.size()) + path + ".");
    return true;
}

void dbValueDialog::OnLoad(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Load the value from a file", "", "", "All files (*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        LoadFromFile(dialog.GetPath());
}

void dbValueDialog::OnSave(wxCommandEvent&)
{
    // The question about replacing a file is asked here; SaveToFile itself empties an existing
    // file without asking.
    wxFileDialog dialog(this, "Save the value to a file", "", "value", "All files (*)|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        SaveToFile(dialog.GetPath());
}

void dbValueDialog::OnOk(wxCommandEvent& event)
{
    // A hex cell still open for editing is put into the table first, so that its digits are not
    // left out of the value.
    m_hex->SaveEditControlValue();
    // Returning without Skip keeps the dialog's own OK handling from closing it. OnTextChanged has
    // already shown why the text does not fit.
    if (!m_textFits)
        return;
    if (!m_access.m_blob && m_bytes.find('\0') != std::string::npos) {
        ShowProblem("Error: the value holds a zero byte, which a text value cannot hold.");
        return;
    }
    event.Skip();
}
