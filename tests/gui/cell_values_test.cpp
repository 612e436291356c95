// On a version-2 file, a cell is edited from its exact stored value and stores
// exactly what was typed: line breaks, tabs, control characters, non-ASCII text
// and bytes that are not UTF-8 survive; NULL shows as itself and can be set.
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/text.h"
#include "grid/cell_editors.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"

namespace {

// Columns of vals in the grid; the grid row of a fixture row is its rowid.
const int kV = 3;
const int kVt = 4;

const char kNonAscii[] = "O'Brien \"Zo\xC3\xAB\" \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC";

class CellValues : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = OpenFixtureCopy("text-values.db");
        ASSERT_NE("", m_path);
        SelectTable("vals");
    }

    // The stored value of a column of the row with that rowid, as the file holds it.
    std::optional<std::string> Stored(const char* column, int rowid) const
    {
        const FileRows rows =
            ReadFileRows(m_path, wxString::Format("SELECT %s FROM vals WHERE rowid = %d", column, rowid));
        return rows.size() == 1 ? rows[0][0] : std::optional<std::string>("(no such row)");
    }

    // Opens the cell's editor as F2 does; its text control, with the focus and
    // (toEnd) the caret moved to the end by the keyboard.
    static wxTextCtrl* OpenEditor(int row, int col, bool toEnd = true)
    {
        g_dataGrid->SetFocus();
        g_dataGrid->SetGridCursor(row, col);
        g_dataGrid->EnableCellEditControl();
        EXPECT_TRUE(g_dataGrid->IsCellEditControlShown());
        wxGridCellEditor* editor = g_dataGrid->GetCellEditor(row, col);
        wxTextCtrl* text = static_cast<wxTextCtrl*>(editor->GetControl());
        editor->DecRef();
        text->SetFocus();
        WaitForInput();
        // A single-line editor starts with its text selected; the key comes in
        // order with the typing that follows.
        if (toEnd)
            Press(WXK_END, wxMOD_CONTROL);
        return text;
    }

    static bool IsMultiLineEditor(int row, int col)
    {
        wxGridCellEditor* editor = g_dataGrid->GetCellEditor(row, col);
        const bool multiLine = dynamic_cast<dbMultiLineEditor*>(editor) != nullptr;
        editor->DecRef();
        return multiLine;
    }

    static void Type(const wxString& text)
    {
        wxUIActionSimulator input;
        input.Text(text.utf8_str());
        WaitForInput();
    }

    static void Press(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        WaitForInput();
    }

    static const dbGridTable& Cells() { return *static_cast<dbGridTable*>(g_dataGrid->GetTable()); }

    std::string m_path;
};

} // namespace

TEST_F(CellValues, AMultiLineValueIsEditedOnSeveralLines)
{
    ASSERT_TRUE(IsMultiLineEditor(12, kVt));
    EXPECT_FALSE(IsMultiLineEditor(10, kVt));
    // It opens with the caret after the text and nothing selected, so typing adds.
    wxTextCtrl* text = OpenEditor(12, kVt, false);
    EXPECT_EQ("", text->GetStringSelection());
    EXPECT_EQ(text->GetLastPosition(), text->GetInsertionPoint());
    EXPECT_TRUE(text->IsMultiLine());
    EXPECT_EQ("line1\nline2", text->GetValue());
    // Enter makes a line break; Ctrl+Enter commits.
    Type("X");
    Press(WXK_RETURN);
    Type("line3");
    EXPECT_TRUE(g_dataGrid->IsCellEditControlShown());
    Press(WXK_RETURN, wxMOD_CONTROL);
    EXPECT_FALSE(g_dataGrid->IsCellEditControlShown());
    EXPECT_EQ("Row has been updated.", g_messagesText->GetValue());
    EXPECT_EQ("line1\nline2X\nline3", Stored("vt", 12));
    EXPECT_EQ("line1\nline2", Stored("v", 12)) << "only the edited column is written";
    EXPECT_EQ(wxString(L"line1\u00B6line2X\u00B6line3"), Cells().GetDisplayText(12, kVt));
}

TEST_F(CellValues, LineEndsOfEveryKindStayAsStored)
{
    const struct {
        int rowid;
        const char* stored;
    } cases[] = {{14, "cr\r\nlf"}, {15, "a\rb"}, {16, "ends\n"}, {13, "\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowid);
        wxTextCtrl* text = OpenEditor(c.rowid, kV);
        EXPECT_EQ(c.stored, dbBytes(text->GetValue()));
        // Esc takes back what was typed.
        Type("junk");
        Press(WXK_ESCAPE);
        EXPECT_FALSE(g_dataGrid->IsCellEditControlShown());
        EXPECT_EQ(c.stored, Stored("v", c.rowid));

        text = OpenEditor(c.rowid, kV);
        Type("!");
        Press(WXK_RETURN, wxMOD_CONTROL);
        EXPECT_EQ(std::string(c.stored) + "!", Stored("v", c.rowid));
    }
}

TEST_F(CellValues, SingleLineValuesKeepTheirTabsControlsAndBlanks)
{
    const struct {
        int rowid;
        const char* stored;
    } cases[] = {{10, "tab\there"}, {7, "a  b   c    d"}, {18, "\x7f"}, {8, " lead"}, {9, "trail "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowid);
        wxTextCtrl* text = OpenEditor(c.rowid, kVt);
        EXPECT_FALSE(text->IsMultiLine());
        EXPECT_EQ(c.stored, dbBytes(text->GetValue()));
        Type("!");
        Press(WXK_RETURN);
        EXPECT_EQ(std::string(c.stored) + "!", Stored("vt", c.rowid));
    }
}

TEST_F(CellValues, NonAsciiTextIsShownAndStoredExactly)
{
    EditCell(2, kV, wxString::FromUTF8(kNonAscii));
    EXPECT_EQ(kNonAscii, Stored("v", 2));
    EXPECT_EQ(wxString::FromUTF8(kNonAscii), Cells().GetDisplayText(2, kV));

    // Appending to it starts from the whole text, not from what a cell once showed.
    wxTextCtrl* text = OpenEditor(2, kV);
    EXPECT_EQ(wxString::FromUTF8(kNonAscii), text->GetValue());
    Type("!");
    Press(WXK_RETURN);
    EXPECT_EQ(std::string(kNonAscii) + "!", Stored("v", 2));

    // Bytes that are not UTF-8 show as the Latin-1 characters they spell, and an
    // edit keeps them as the same bytes.
    RunSql(dbText("UPDATE vals SET vt = 'caf\xE9' WHERE rowid = 3"));
    SelectTable("vals");
    EXPECT_EQ(wxString(L"caf\u00E9"), Cells().GetDisplayText(3, kVt));
    OpenEditor(3, kVt);
    Type("!");
    Press(WXK_RETURN);
    EXPECT_EQ("caf\xE9!", Stored("vt", 3));
}

TEST_F(CellValues, NullShowsAsNullAndCellsCanBeSetToIt)
{
    EXPECT_TRUE(Cells().IsNullCell(1, kV));
    EXPECT_FALSE(Cells().IsNullCell(2, kV));  // the empty text
    EXPECT_FALSE(Cells().IsNullCell(3, kV));  // the word NULL

    // Shift+Delete on the cell of the cursor.
    g_dataGrid->SetFocus();
    g_dataGrid->SetGridCursor(2, kV);
    WaitForInput();
    Press(WXK_DELETE, wxMOD_SHIFT);
    EXPECT_EQ(std::nullopt, Stored("v", 2));
    EXPECT_EQ(std::optional<std::string>(""), Stored("vt", 2));
    EXPECT_TRUE(Cells().IsNullCell(2, kV));

    // The pop-up menu's third item, on the cell right-clicked.
    g_dataGrid->Bind(wxEVT_MENU_OPEN, [](wxMenuEvent& event) {
        event.Skip();
        wxTheApp->CallAfter([] {
            wxUIActionSimulator input;
            for (int key : {WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_RETURN})
                input.Char(key);
        });
    });
    wxUIActionSimulator input;
    input.MouseMove(CellOnScreen(g_dataGrid, 3, kVt));
    WaitForInput();
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    WaitForInput();
    EXPECT_EQ(std::nullopt, Stored("vt", 3));
    EXPECT_EQ(std::optional<std::string>("NULL"), Stored("v", 3));
}
