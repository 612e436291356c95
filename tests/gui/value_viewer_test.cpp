// The value viewer: a double click on a value the cell cannot show whole opens it;
// bytes edited in its hexadecimal view reach the file exactly, as the format's own
// rules read it back.
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "grid/data_grid.h"
#include "grid/value_dialog.h"
#include "gui/support/gui_test.h"
#include "v2_test_image.h"

namespace {

// Finds the tab by scanning for the first point that HitTest gives to the page, so no tab size or
// position is built in. A page without a tab fails the test, but FAIL leaves only this function
// and the caller goes on.
void ClickTab(wxNotebook* book, int page)
{
    const wxSize size = book->GetClientSize();
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; x += 4)
            if (book->HitTest(wxPoint(x, y)) == page) {
                // The first hit lies at the edge of the tab, so the click goes 8 pixels right and
                // 6 down, into the tab itself.
                ClickAt(book, wxPoint(x + 8, y + 6));
                return;
            }
    FAIL() << "no tab for page " << page;
}

// Types into whatever has the focus, so the callers click a cell first. Return then ends the edit,
// and the wait lets its events run before the result is read.
void Type(const char* text)
{
    wxUIActionSimulator input;
    input.Text(text);
    input.Char(WXK_RETURN);
    WaitForInput();
}

class GridCellTest : public FrameTest {
protected:
    static void DoubleClickCell(wxGrid* grid, int row, int col)
    {
        wxUIActionSimulator input;
        // The pointer must have arrived before the double click, which takes place wherever the
        // pointer is.
        input.MouseMove(CellOnScreen(grid, row, col));
        WaitForInput();
        input.MouseDblClick();
        WaitForInput();
        Flush();
    }
};

class ValueViewer : public GridCellTest {
protected:
    void SetUp() override
    {
        GridCellTest::SetUp();
        m_path = m_dir.File("notes.db");
        // Row 1's body is ten bytes, with E9 at offset 3 and E8 at offset 7. Each is followed by
        // an ASCII byte, which UTF-8 does not allow there, and the hex view test counts on these
        // offsets.
        WriteFile(m_path, MakeTestImage({{"CREATE TABLE notes(title, body)", "notes",
                                          {{1, {"latin", "caf\xE9 cr\xE8me"}}, {2, {"plain", "short"}}}}}));
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        // Simulated clicks reach the window in front, so the frame must be there.
        m_frame->Raise();
        SelectTable("notes");
    }

    std::string m_path;
};

} // namespace

TEST_F(ValueViewer, ADoubleClickOpensItOnAValueThatIsNoValidText)
{
    DialogAnswers cancel(wxID_CANCEL);
    DoubleClickCell(g_dataGrid, 1, 2);
    EXPECT_EQ(1, cancel.m_asked);
    EXPECT_EQ("Value of body in notes, rowid 1", cancel.m_title);
    EXPECT_FALSE(g_dataGrid->IsCellEditControlShown());

    // A short plain value is edited in its cell.
    DoubleClickCell(g_dataGrid, 2, 2);
    // Still the one dialog of the first double click.
    EXPECT_EQ(1, cancel.m_asked);
    EXPECT_TRUE(g_dataGrid->IsCellEditControlShown());
}

TEST_F(ValueViewer, BytesEditedInTheHexViewAreStoredExactly)
{
    ModalDialogs dialogs;
    // Tells that the callback ran: its checks report nothing when the viewer never opens.
    bool shown = false;
    // Registered before the command is sent, because the command does not return until the modal
    // dialog is closed. The callback therefore has to press OK itself.
    WhenShown<dbValueDialog>(dialogs, [&](dbValueDialog* dialog) {
        shown = true;
        EXPECT_EQ("caf\xE9 cr\xE8me", dialog->GetBytes());
        // The text view keeps the byte that is no UTF-8 as it is.
        const wxCharBuffer text = dialog->GetTextView()->GetTextRaw();
        EXPECT_EQ("caf\xE9 cr\xE8me", std::string(text.data(), text.length()));
        ClickTab(dialog->GetPages(), 1);
        EXPECT_EQ(1, dialog->GetPages()->GetSelection());
        wxGrid* hex = dialog->GetHexView();
        // In the first row the column is the byte's offset; column 16, read further down, holds
        // the row's bytes as text.
        EXPECT_EQ("E9", hex->GetCellValue(0, 3));
        ClickCell(hex, 0, 3);
        Type("e8");
        // Ten bytes fill columns 0 to 9, so column 10 is the first free one; hexadecimal 21 is the
        // exclamation mark.
        ClickCell(hex, 0, 10);  // after the last byte: appended
        Type("21");
        EXPECT_EQ("caf\xE8 cr\xE8me!", dialog->GetBytes());
        EXPECT_EQ("!", hex->GetCellValue(0, 16).Right(1));
        ClickMiddle(dialog->FindWindow(wxID_OK));
    });
    // Row 1 is the first data row and column 0 the rowid, so column 2 is body.
    g_dataGrid->SetGridCursor(1, 2);
    Command(m_frame, ID_VALUE_VIEWER);
    ASSERT_TRUE(shown);
    EXPECT_EQ("Row has been updated.", g_messagesText->GetValue());

    // The whole table is compared, so a change to the title or to the other row would show too.
    EXPECT_EQ((FileRows{{"1", "latin", "caf\xE8 cr\xE8me!"}, {"2", "plain", "short"}}), StoredRows(m_path, "notes"));
}

TEST_F(ValueViewer, LoadsAndSavesTheValueByteForByte)
{
    // Bytes that text handling could change: a control byte, FF, which no UTF-8 text contains, a
    // CR LF pair, and the two-byte sequence C3 A9.
    const std::string bytes = "\x01\xFF\r\n\xC3\xA9";
    WriteFile(m_dir.File("in.bin"), bytes);
    ModalDialogs dialogs;
    WhenShown<dbValueDialog>(dialogs, [&](dbValueDialog* dialog) {
        EXPECT_TRUE(dialog->LoadFromFile(m_dir.File("in.bin")));
        EXPECT_EQ(bytes, dialog->GetBytes());
        EXPECT_EQ("01", dialog->GetHexView()->GetCellValue(0, 0));
        EXPECT_TRUE(dialog->SaveToFile(m_dir.File("out.bin")));
        ClickMiddle(dialog->FindWindow(wxID_OK));
    });
    g_dataGrid->SetGridCursor(2, 1);
    Command(m_frame, ID_VALUE_VIEWER);
    // This also shows that the callback ran: otherwise out.bin would be missing and ReadFile would
    // give an empty string.
    EXPECT_EQ(bytes, ReadFile(m_dir.File("out.bin")));
    EXPECT_EQ("\x01\xFF\r\n\xC3\xA9", StoredRows(m_path, "notes")[1][1]);
}

namespace {

// A version-3 file's BLOBs, zero bytes among them.
class BlobValues : public GridCellTest {
protected:
    void SetUp() override
    {
        GridCellTest::SetUp();
        m_path = m_dir.File("files.db");
        // The first value has zero bytes at offsets 0 and 2, the second has none; the tests below
        // need one of each kind.
        MakeVersion3Database(m_path, "CREATE TABLE files(name TEXT, data BLOB);"
                                     "INSERT INTO files VALUES('zeros', X'00FF0041E90A'), ('short', X'41E9');");
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        m_frame->Raise();
        SelectTable("files");
    }

    // Each row's type and bytes of data, as the file holds them.
    FileRows StoredData() const { return ReadFileRows(m_path, "SELECT typeof(data), hex(data) FROM files ORDER BY rowid"); }

    std::string m_path;
};

// OK, which must close the dialog: a refusal fails the test rather than leaving it open.
void PressOk(dbValueDialog* dialog)
{
    ClickMiddle(dialog->FindWindow(wxID_OK));
    // A dialog still modal after the click has refused OK; ending it here lets the waiting command
    // return.
    if (dialog->IsModal()) {
        ADD_FAILURE() << "OK left the dialog open";
        dialog->EndModal(wxID_CANCEL);
    }
}

// A row as StoredData gives it. Comparing typeof as well catches a value written back as text with
// the same bytes.
FileRows::value_type Blob(const char* hex)
{
    return {std::string("blob"), std::string(hex)};
}

} // namespace

TEST_F(BlobValues, TheViewerHoldsABlobWholeAndWritesItBackAsOne)
{
    ModalDialogs dialogs;
    bool shown = false;
    WhenShown<dbValueDialog>(dialogs, [&](dbValueDialog* dialog) {
        shown = true;
        // The length is given because a string made from the literal alone would end at its first
        // zero byte, here before any content.
        EXPECT_EQ(std::string("\0\xFF\0A\xE9\n", 6), dialog->GetBytes());
        ClickTab(dialog->GetPages(), 1);
        ClickCell(dialog->GetHexView(), 0, 0);
        Type("01");
        EXPECT_EQ(std::string("\x01\xFF\0A\xE9\n", 6), dialog->GetBytes());
        PressOk(dialog);
    });
    g_dataGrid->SetGridCursor(1, 2);
    Command(m_frame, ID_VALUE_VIEWER);
    ASSERT_TRUE(shown);
    EXPECT_EQ("Row has been updated.", g_messagesText->GetValue());
    EXPECT_EQ((FileRows{Blob("01FF0041E90A"), Blob("41E9")}), StoredData());
}

TEST_F(BlobValues, AFileLoadedIntoABlobColumnIsStoredAsABlob)
{
    // Eight bytes, 00 01 20 74 65 78 74 FF, which the hex strings at the end repeat.
    const std::string bytes("\0\x01 text\xFF", 8);
    WriteFile(m_dir.File("in.bin"), bytes);
    ModalDialogs dialogs;
    auto load = [&](int row) {
        // Local to the lambda, so each of the two loads must open the viewer by itself.
        bool shown = false;
        WhenShown<dbValueDialog>(dialogs, [&](dbValueDialog* dialog) {
            shown = true;
            EXPECT_TRUE(dialog->LoadFromFile(m_dir.File("in.bin")));
            PressOk(dialog);
        });
        g_dataGrid->SetGridCursor(row, 2);
        Command(m_frame, ID_VALUE_VIEWER);
        EXPECT_TRUE(shown);
    };
    load(2);
    // A new row's cell, which goes in with the row.
    Command(g_dataGrid, ID_POPUP_ADD);
    // The added row is the last in the grid and comes third by rowid in the file.
    load(g_dataGrid->GetNumberRows() - 1);
    EXPECT_EQ((FileRows{Blob("00FF0041E90A"), Blob("00012074657874FF"), Blob("00012074657874FF")}), StoredData());
}

TEST_F(BlobValues, ABlobTypedIntoItsCellStaysABlobAndOneWithAZeroByteOpensTheViewer)
{
    // The typed letters are taken as the bytes 41 and 42, not as the hexadecimal number AB.
    EditCell(2, 2, "AB");
    EXPECT_EQ((FileRows{Blob("00FF0041E90A"), Blob("4142")}), StoredData());

    // A zero byte is no text for the cell's editor: the viewer edits that value.
    g_dataGrid->SetGridCursor(1, 2);
    g_dataGrid->EnableCellEditControl();
    EXPECT_FALSE(g_dataGrid->IsCellEditControlShown());
    EXPECT_TRUE(g_messagesText->GetValue().Contains("zero byte")) << g_messagesText->GetValue();
    DialogAnswers cancel(wxID_CANCEL);
    DoubleClickCell(g_dataGrid, 1, 2);
    EXPECT_EQ(1, cancel.m_asked);
    EXPECT_EQ((FileRows{Blob("00FF0041E90A"), Blob("4142")}), StoredData());
}

TEST_F(BlobValues, CopyGivesABlobAsItsHexLiteral)
{
    // The cell alone, and whole rows from the rowid column.
    ClickCell(g_dataGrid, 1, 2);
    g_dataGrid->SetFocus();
    PressKey('c', wxMOD_CONTROL);
    EXPECT_EQ("X'00FF0041E90A'", ClipboardText());
    g_dataGrid->SelectAll();
    g_dataGrid->SetGridCursor(1, 0);
    EXPECT_EQ("1\tzeros\tX'00FF0041E90A'\n2\tshort\tX'41E9'\n", g_dataGrid->SelectionText());

    // As SQL, the statements store the same bytes again.
    ASSERT_TRUE(g_dataGrid->CopyAsInsert());
    const wxString inserts = ClipboardText();
    EXPECT_EQ("INSERT INTO \"files\" ( \"name\",\"data\" ) VALUES ( 'zeros',X'00FF0041E90A' );\n"
              "INSERT INTO \"files\" ( \"name\",\"data\" ) VALUES ( 'short',X'41E9' );\n",
              inserts);
    // With the table emptied first, the new rows get rowids 1 and 2 in statement order, so
    // StoredData lists them as before.
    RunSql("DELETE FROM files;" + inserts);
    EXPECT_EQ((FileRows{Blob("00FF0041E90A"), Blob("41E9")}), StoredData());
}
