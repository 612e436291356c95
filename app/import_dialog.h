// The dialog of File > Import CSV: how the file is read, with a preview of its
// first rows as they will be stored, and the table they go into.
#pragma once

#include <vector>
#include <wx/dialog.h>

#include "db/csv_import.h"
#include "db/schema_names.h"

class wxCheckBox;
class wxChoice;
class wxGrid;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class dbImportDialog : public wxDialog {
public:
    // The dialog's controls.
    enum {
        ID_DELIMITER = wxID_HIGHEST + 1,
        ID_OTHER_DELIMITER,
        ID_QUOTE,
        ID_HEADER,
        ID_EMPTY_IS_NULL,
        ID_ENCODING,
        ID_NEW_TABLE,
        ID_NEW_TABLE_NAME,
        ID_COLUMN_TYPE,
        ID_EXISTING_TABLE,
        ID_EXISTING_TABLE_NAME,
        ID_PREVIEW,
    };

    // path: the CSV file; names: the open database's tables and views (tables only
    // are offered to import into).
    dbImportDialog(wxWindow* parent, const wxString& path, const std::vector<dbSchemaName>& names);

    // What the controls say now.
    dbCsvImportOptions GetOptions() const;

    // The preview shows the first rows as the options now chosen read them.
    void UpdatePreview();

    void OnOptionChanged(wxCommandEvent& event);
    // Import: only with a table to import into.
    void OnImport(wxCommandEvent& event);

    // Rows the preview shows at most.
    static const size_t kPreviewRows = 20;

private:
    void EnableTargetControls();

    wxString m_path;
    wxChoice* m_delimiterChoice;
    wxTextCtrl* m_otherDelimiter;
    wxChoice* m_quoteChoice;
    wxCheckBox* m_headerBox;
    wxCheckBox* m_emptyIsNullBox;
    wxChoice* m_encodingChoice;
    wxRadioButton* m_newTableButton;
    wxTextCtrl* m_newTableName;
    wxChoice* m_columnTypeChoice;
    wxRadioButton* m_existingTableButton;
    wxChoice* m_existingTableChoice;
    wxGrid* m_preview;
    wxStaticText* m_previewNote;

    wxDECLARE_EVENT_TABLE();
};
