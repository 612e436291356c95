// File > Import CSV: the dialog's choices, its preview, and the rows it stores, read
// back from the file's pages by the format's own rules.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/import_dialog.h"
#include "gui/support/gui_test.h"
#include "v2_test_image.h"

namespace {

// Opens a fresh database for each test, holding one table, other, with a single row. The row shows
// whether an import touches what was already there, and the table is also the target of the import
// that fails.
class ImportCsv : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = m_dir.File("imports.db");
        WriteFile(m_path, MakeTestImage({{"CREATE TABLE other(a)", "other", {{1, {"kept"}}}}}));
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        m_frame->Raise();
        m_csv = m_dir.File("people.csv");
        // Ann's note holds the delimiter, doubled quotes and a line break inside quotes. Bob has a
        // bare empty age and a quoted empty note, which must come apart once empty means NULL. The
        // hex escapes end where they should because l and v are not hex digits; a letter from a to
        // f there would be read into the escape.
        WriteFile(m_csv, "name;age;note\r\nAnn;30;\"say \"\"hi\"\"; then\nleave\"\r\nBob;;\"\"\r\n\xC3\xA9l\xC3\xA8ve;7;x\r\n");
    }

    std::string m_path;
    std::string m_csv;
};

} // namespace

TEST_F(ImportCsv, TheDialogsChoicesReachTheFile)
{
    ModalDialogs dialogs;
    // The checks in the lambda run only if the dialog appears, so without this flag a dialog that
    // never opened would go unnoticed by them.
    bool shown = false;
    WhenShown<dbImportDialog>(dialogs, [&](dbImportDialog* dialog) {
        shown = true;
        // The semicolons are found; the preview shows the rows below the names.
        EXPECT_EQ(1, static_cast<wxChoice*>(dialog->FindWindow(dbImportDialog::ID_DELIMITER))->GetSelection());
        wxGrid* preview = static_cast<wxGrid*>(dialog->FindWindow(dbImportDialog::ID_PREVIEW));
        // Three rows, although the file has more line breaks: the one inside Ann's quotes belongs
        // to her note.
        ASSERT_EQ(3, preview->GetNumberRows());
        EXPECT_EQ("note", preview->GetColLabelValue(2));
        // The preview draws the line break as a pilcrow sign; the stored text checked at the end
        // still has the real newline.
        EXPECT_EQ(wxString::FromUTF8("say \"hi\"; then\u00B6leave"), preview->GetCellValue(0, 2));
        EXPECT_EQ("", preview->GetCellValue(1, 1));

        ClickMiddle(dialog->FindWindow(dbImportDialog::ID_EMPTY_IS_NULL));
        EXPECT_TRUE(static_cast<wxCheckBox*>(dialog->FindWindow(dbImportDialog::ID_EMPTY_IS_NULL))->GetValue());
        // Bob's age, read from the same grid as before the click: ticking the box must refresh the
        // preview in place.
        EXPECT_EQ("NULL", preview->GetCellValue(1, 1));
        EXPECT_EQ("", preview->GetCellValue(1, 2)) << "a quoted empty field stays a text";

        wxTextCtrl* name = static_cast<wxTextCtrl*>(dialog->FindWindow(dbImportDialog::ID_NEW_TABLE_NAME));
        ClickMiddle(name);
        // Selects the proposed name so that the typing replaces it instead of adding to it.
        name->SelectAll();
        wxUIActionSimulator input;
        input.Text("guests");
        WaitForInput();
        EXPECT_EQ("guests", name->GetValue());
        ClickMiddle(dialog->FindWindow(wxID_OK));
    });
    m_frame->ImportCsvFile(m_csv);
    ASSERT_TRUE(shown);
    EXPECT_EQ("Imported 3 rows into guests from people.csv.", g_messagesText->GetValue());
    EXPECT_EQ("guests", g_tableName) << "the new table shows";

    // Each row starts with its rowid. The missing value is NULL, and Bob's note beside it is an
    // empty text.
    const FileRows expected = {
        {"1", "Ann", "30", "say \"hi\"; then\nleave"},
        {"2", "Bob", std::nullopt, ""},
        {"3", "\xC3\xA9l\xC3\xA8ve", "7", "x"},
    };
    EXPECT_EQ(expected, StoredRows(m_path, "guests"));
    EXPECT_EQ((FileRows{{"1", "kept"}}), StoredRows(m_path, "other"));
}

TEST_F(ImportCsv, ALineThatDoesNotFitImportsNothing)
{
    // Named as the table: the dialog proposes to import into it.
    const std::string csv = m_dir.File("other.csv");
    WriteFile(csv, "a\r\none\r\ntwo,too many\r\n");
    // The whole file is compared byte for byte, which also catches a change that leaves the rows
    // alike.
    const std::string before = ReadFile(m_path);
    {
        DialogAnswers import(wxID_OK);
        EXPECT_FALSE(m_frame->ImportCsvFile(csv));
    }
    EXPECT_EQ("Error: line 3, column 2: the line has 2 values, other has 1 column , nothing was imported.",
              g_messagesText->GetValue());
    EXPECT_EQ(before, ReadFile(m_path));
}
