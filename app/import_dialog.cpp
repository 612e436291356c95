/*
 * Lets the user say how a CSV file is to be read and which table its rows go into, with a live
 * preview. The constructor builds the controls, preselects what the file and the open database
 * suggest, and fills the preview once. From then on a changed option leads through OnOptionChanged
 * to EnableTargetControls and UpdatePreview, which rereads the start of the file. GetOptions is
 * the single place where control states become import options: preview, final check and the caller
 * of the dialog all use it, the caller after ShowModal has returned wxID_OK. The code here reads
 * the database's table descriptions but writes nothing.
 */
#include "app/import_dialog.h"

#include <fstream>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/encoding_menu.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/text.h"
#include "grid/display_text.h"

namespace {

// Both arrays run parallel to the entries of their choice controls, so a selection index is also
// an index here. The fourth delimiter entry, "Other:", has no element; its index 3 means the text
// box decides.
const char kDelimiters[] = {',', ';', '\t'};
// The '\0' belongs to the entry "None".
const char kQuotes[] = {'"', '\'', '\0'};

// The characters of a preview cell at most.
const size_t kPreviewCharacters = 60;

// Binary mode keeps line ends and multi-byte text as they stand in the file. The stream may come
// back failed, so test it before relying on it; each call starts again at the first byte.
std::ifstream OpenCsv(const wxString& path)
{
    return std::ifstream(dbBytes(path), std::ios::binary);
}

} // namespace

// With wxID_ANY, a choice, check box or radio button added later refreshes the preview without an
// entry of its own. Text events are bound for the delimiter box alone, so typing a table name does
// not reread the file.
wxBEGIN_EVENT_TABLE(dbImportDialog, wxDialog)
    EVT_CHOICE(wxID_ANY, dbImportDialog::OnOptionChanged)
    EVT_CHECKBOX(wxID_ANY, dbImportDialog::OnOptionChanged)
    EVT_RADIOBUTTON(wxID_ANY, dbImportDialog::OnOptionChanged)
    EVT_TEXT(ID_OTHER_DELIMITER, dbImportDialog::OnOptionChanged)
    EVT_BUTTON(wxID_OK, dbImportDialog::OnImport)
wxEND_EVENT_TABLE()

dbImportDialog::dbImportDialog(wxWindow* parent, const wxString& path, const std::vector<dbSchemaName>& names)
    : wxDialog(parent, wxID_ANY, "Import CSV", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_path(path)
{
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "File: " + path), 0, wxALL, 8);

    wxStaticBoxSizer* reading = new wxStaticBoxSizer(wxVERTICAL, this, "Reading");
    wxWindow* box = reading->GetStaticBox();
    wxFlexGridSizer* fields = new wxFlexGridSizer(4, 4, 8);
    const wxString delimiters[] = {"Comma ( , )", "Semicolon ( ; )", "Tab", "Other:"};
    m_delimiterChoice = new wxChoice(box, ID_DELIMITER, wxDefaultPosition, wxDefaultSize, WXSIZEOF(delimiters),
                                     delimiters);
    m_otherDelimiter = new wxTextCtrl(box, ID_OTHER_DELIMITER, "|", wxDefaultPosition, wxSize(40, -1));
    // The delimiter is a single character in the options, so the box takes no more than one.
    m_otherDelimiter->SetMaxLength(1);
    wxBoxSizer* delimiterRow = new wxBoxSizer(wxHORIZONTAL);
    delimiterRow->Add(m_delimiterChoice, 0, wxALIGN_CENTER_VERTICAL);
    delimiterRow->Add(m_otherDelimiter, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    fields->Add(new wxStaticText(box, wxID_ANY, "&Delimiter:"), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(delimiterRow);

    const wxString quotes[] = {"Double quote ( \" )", "Single quote ( ' )", "None"};
    m_quoteChoice = new wxChoice(box, ID_QUOTE, wxDefaultPosition, wxDefaultSize, WXSIZEOF(quotes), quotes);
    m_quoteChoice->SetSelection(0);
    fields->Add(new wxStaticText(box, wxID_ANY, "&Quote:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    fields->Add(m_quoteChoice);

    wxArrayString encodings;
    // The items keep the order of OfferedEncodings(), because GetOptions looks the encoding up by
    // the selected index.
    for (const dbOfferedEncoding& encoding : OfferedEncodings())
        encodings.Add(encoding.m_label);
    m_encodingChoice = new wxChoice(box, ID_ENCODING, wxDefaultPosition, wxDefaultSize, encodings);
    m_encodingChoice->SetSelection(0);
    fields->Add(new wxStaticText(box, wxID_ANY, "&Encoding:"), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_encodingChoice);
    fields->AddSpacer(0);
    fields->AddSpacer(0);
    reading->Add(fields, 0, wxALL, 4);

    m_headerBox = new wxCheckBox(box, ID_HEADER, "&First line holds the column names");
    m_headerBox->SetValue(true);
    m_emptyIsNullBox = new wxCheckBox(box, ID_EMPTY_IS_NULL, "Empty field is &NULL");
    wxBoxSizer* boxes = new wxBoxSizer(wxHORIZONTAL);
    boxes->Add(m_headerBox, 0, wxRIGHT, 16);
    boxes->Add(m_emptyIsNullBox);
    reading->Add(boxes, 0, wxALL, 4);
    column->Add(reading, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    wxStaticBoxSizer* into = new wxStaticBoxSizer(wxVERTICAL, this, "Into");
    box = into->GetStaticBox();
    wxFlexGridSizer* targets = new wxFlexGridSizer(4, 4, 8);
    m_newTableButton = new wxRadioButton(box, ID_NEW_TABLE, "Ne&w table:", wxDefaultPosition, wxDefaultSize,
                                         wxRB_GROUP);
    m_newTableName = new wxTextCtrl(box, ID_NEW_TABLE_NAME, wxFileName(path).GetName(), wxDefaultPosition,
                                    wxSize(200, -1));
    wxArrayString types;
    // An empty type is shown as "(none)", but GetOptions goes by the index and so still returns
    // the empty string.
    for (const std::string& type : ImportColumnTypes())
        types.Add(type.empty() ? wxString("(none)") : dbText(type));
    m_columnTypeChoice = new wxChoice(box, ID_COLUMN_TYPE, wxDefaultPosition, wxDefaultSize, types);
    m_columnTypeChoice->SetSelection(0);
    targets->Add(m_newTableButton, 0, wxALIGN_CENTER_VERTICAL);
    targets->Add(m_newTableName);
    targets->Add(new wxStaticText(box, wxID_ANY, "Column &type:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    targets->Add(m_columnTypeChoice);

    m_existingTableButton = new wxRadioButton(box, ID_EXISTING_TABLE, "E&xisting table:");
    wxArrayString tables;
    // Views are left out: only tables are offered as a target.
    for (const dbSchemaName& name : names)
        if (!name.m_isView)
            tables.Add(name.m_name);
    m_existingTableChoice = new wxChoice(box, ID_EXISTING_TABLE_NAME, wxDefaultPosition, wxSize(200, -1), tables);
    targets->Add(m_existingTableButton, 0, wxALIGN_CENTER_VERTICAL);
    targets->Add(m_existingTableChoice);
    into->Add(targets, 0, wxALL, 4);
    column->Add(into, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    column->Add(new wxStaticText(this, wxID_ANY, wxString::Format("Preview of the first %zu rows:", kPreviewRows)),
                0, wxLEFT | wxTOP, 8);
    m_preview = new wxGrid(this, ID_PREVIEW, wxDefaultPosition, wxSize(640, 240));
    m_preview->CreateGrid(0, 0);
    m_preview->EnableEditing(false);
    m_preview->SetDefaultCellOverflow(false);
    column->Add(m_preview, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    m_previewNote = new wxStaticText(this, wxID_ANY, "");
    column->Add(m_previewNote, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer;
    wxButton* import = new wxButton(this, wxID_OK, "&Import");
    import->SetDefault();
    buttons->AddButton(import);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);

    // What the file itself suggests: its delimiter; an existing table of its name.
    std::ifstream in = OpenCsv(path);
    const char guessed = GuessCsvDelimiter(in);
    // A guess that is none of the three makes std::find return the end, whose offset is the index
    // of "Other:". For example ';' gives 1, while '|' gives 3, and the text box already holds "|".
    m_delimiterChoice->SetSelection(int(std::find(kDelimiters, kDelimiters + 3, guessed) - kDelimiters));
    // FindString ignores case by default, so a file Orders.csv also finds the table "orders".
    const int same = m_existingTableChoice->FindString(m_newTableName->GetValue());
    if (same != wxNOT_FOUND) {
        m_existingTableButton->SetValue(true);
        m_existingTableChoice->SetSelection(same);
    } else if (!tables.empty()) {
        m_existingTableChoice->SetSelection(0);
    }
    m_existingTableButton->Enable(!tables.empty());
    // Setting a selection or a radio button from code sends no event, so the first enabling and
    // the first preview have to be asked for here, after all the selections are made.
    EnableTargetControls();
    UpdatePreview();
}

// Does not validate: an unusable delimiter comes back as '\0' and a missing table as an empty
// name, which UpdatePreview and OnImport check for. The column type is filled in for an existing
// table too.
dbCsvImportOptions dbImportDialog::GetOptions() const
{
    dbCsvImportOptions options;
    const int delimiter = m_delimiterChoice->GetSelection();
    const wxString other = m_otherDelimiter->GetValue();
    // The delimiter must fit one char, so "Other:" counts only with exactly one ASCII character.
    // An empty box or "é" gives '\0'.
    options.m_format.m_delimiter = delimiter >= 0 && delimiter < 3 ? kDelimiters[delimiter]
        : other.length() == 1 && other[0].IsAscii() ? char(other[0].GetValue())
                                                    : '\0';
    // GetSelection returns -1 when nothing is selected; raising it to 0 keeps the index inside the
    // array. The encoding and column type below need the same.
    options.m_format.m_quote = kQuotes[std::max(m_quoteChoice->GetSelection(), 0)];
    options.m_encoding = OfferedEncodings()[size_t(std::max(m_encodingChoice->GetSelection(), 0))].m_name;
    options.m_header = m_headerBox->GetValue();
    options.m_emptyIsNull = m_emptyIsNullBox->GetValue();
    options.m_newTable = m_newTableButton->GetValue();
    options.m_table =
        dbBytes(options.m_newTable ? m_newTableName->GetValue() : m_existingTableChoice->GetStringSelection());
    options.m_columnType = ImportColumnTypes()[size_t(std::max(m_columnTypeChoice->GetSelection(), 0))];
    return options;
}

void dbImportDialog::EnableTargetControls()
{
    const bool newTable = m_newTableButton->GetValue();
    m_newTableName->Enable(newTable);
    m_columnTypeChoice->Enable(newTable);
    m_existingTableChoice->Enable(!newTable);
    // Index 3 is "Other:", the one entry that uses the text box.
    m_otherDelimiter->Enable(m_delimiterChoice->GetSelection() == 3);
}

// Rebuilds the preview from the current options in steps that depend on their order: read the
// records, settle the column names, drop the header, check the field counts, fill the grid. A
// problem goes into the note under the grid, and the grid is still filled with what there is.
void dbImportDialog::UpdatePreview()
{
    const dbCsvImportOptions options = GetOptions();
    wxString note;
    std::vector<dbCsvRecord> records;
    dbEncoding encoding;
    std::string problem;
    bool byteOrderMark = false;
    if (options.m_format.m_delimiter == '\0') {
        note = "The delimiter must be one character.";
    } else if (!dbEncoding::Find(options.m_encoding, encoding, problem)) {
        note = "Error: " + dbText(problem);
    } else {
        // One record more than is shown is asked for, since the first may be the header and is
        // then removed below.
        std::ifstream in = OpenCsv(m_path);
        if (!in)
            note = "Error: cannot read " + m_path;
        else if (!PreviewCsv(in, options.m_format, encoding, kPreviewRows + 1, records, byteOrderMark, problem))
            note = "Error: " + dbText(problem);
        else if (byteOrderMark)
            note = "The file starts with a UTF-8 byte order mark: it is read as UTF-8.";
    }

    // The columns the values go into: the existing table's, or those the new one gets.
    std::vector<std::string> columns;
    // The connection is consulted only while a database is open. When the table is not found, the
    // names come from the file's first record instead.
    const dbTableInfo* info =
        options.m_newTable || !g_dbOpen ? nullptr : g_connection->FindTable(dbText(options.m_table));
    if (info)
        for (const dbColumnInfo& column : info->m_columns)
            columns.push_back(dbBytes(column.m_name));
    else if (!records.empty())
        columns = ImportColumnNames(records[0].m_fields, options.m_header);
    // The header may go only now, because the column names above are taken from records[0].
    if (options.m_header && !records.empty())
        records.erase(records.begin());
    if (records.size() > kPreviewRows)
        records.resize(kPreviewRows);

    // The grid is as wide as the widest record: with 3 columns and a record of 5 fields it gets 5,
    // the last two headed "?".
    size_t width = columns.size();
    for (const dbCsvRecord& record : records) {
        width = std::max(width, record.m_fields.size());
        const std::string mismatch = RowCountProblem(record, options.m_table, columns);
        // Only the first mismatch is noted, and a note already set stays. A record of one empty
        // field, as a blank line gives, is not reported when several columns are expected.
        if (note.empty() && !mismatch.empty() && !(record.m_fields.size() == 1 && columns.size() > 1
                                                   && record.m_fields[0].m_text.empty()))
            note = "Error: " + dbText(mismatch);
    }
    m_preview->BeginBatch();
    // The grid owns the table (true) and deletes it when the next one replaces it. The grey and
    // italic attributes of the old NULL cells go with it, so no cell needs resetting.
    m_preview->SetTable(new wxGridStringTable(int(records.size()), int(width)), true);
    for (size_t c = 0; c < width; ++c)
        m_preview->SetColLabelValue(int(c), c < columns.size() ? dbText(columns[c]) : wxString("?"));
    for (size_t r = 0; r < records.size(); ++r) {
        m_preview->SetRowLabelValue(int(r), wxString::Format("%lld", records[r].m_line));
        for (size_t c = 0; c < records[r].m_fields.size(); ++c) {
            const dbCsvField& field = records[r].m_fields[c];
            // Only an unquoted empty field becomes NULL: in a,,"" the second field shows NULL and
            // the third stays an empty text. Colour and slant tell it from a field that really
            // holds the word NULL.
            if (options.m_emptyIsNull && field.m_text.empty() && !field.m_quoted) {
                m_preview->SetCellValue(int(r), int(c), "NULL");
                m_preview->SetCellTextColour(int(r), int(c), *wxLIGHT_GREY);
                m_preview->SetCellFont(int(r), int(c), m_preview->GetDefaultCellFont().Italic());
            } else {
                m_preview->SetCellValue(int(r), int(c), DisplayCellText(dbText(field.m_text), kPreviewCharacters));
            }
        }
    }
    // With false the fitted widths do not become minimum widths, so the user can still narrow a
    // column.
    m_preview->AutoSizeColumns(false);
    m_preview->SetRowLabelSize(wxGRID_AUTOSIZE);
    m_preview->EndBatch();
    // Set even when empty, which clears the message of an earlier preview.
    m_previewNote->SetLabel(note);
}

void dbImportDialog::OnOptionChanged(wxCommandEvent&)
{
    EnableTargetControls();
    UpdatePreview();
}

// Keeps the dialog open by returning without Skip while the table name or the delimiter is
// missing. A field count mismatch noted by the preview does not hold the import back.
void dbImportDialog::OnImport(wxCommandEvent& event)
{
    const dbCsvImportOptions options = GetOptions();
    if (options.m_table.empty()) {
        m_previewNote->SetLabel(options.m_newTable ? "Name the new table." : "Choose the table to import into.");
        return;
    }
    if (options.m_format.m_delimiter == '\0') {
        m_previewNote->SetLabel("The delimiter must be one character.");
        return;
    }
    // Passes the click on to wxDialog's own handling of wxID_OK, which closes the dialog with that
    // result.
    event.Skip();
}
