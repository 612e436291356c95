// The keyboard reaches every part of the main window: Tab through the controls,
// F6 between the four areas, Ctrl+PageUp/PageDown between the detail pages, and
// Ctrl+Z undoes in the grid or in the control being typed into.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "grid/data_grid.h"
#include "grid/undo_history.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

class WindowKeys : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = OpenFixtureCopy("text-values.db");
        ASSERT_NE("", m_path);
        SelectTable("vals");
    }

    static void Press(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        WaitForInput();
    }

    static void Focus(wxWindow* window)
    {
        window->SetFocus();
        WaitForInput();
    }

    std::string m_path;
};

} // namespace

TEST_F(WindowKeys, TabLeavesTheGridAndGoesThroughTheToolRow)
{
    Focus(g_dataGrid);
    g_dataGrid->SetGridCursor(1, 1);
    Press(WXK_TAB);
    EXPECT_FALSE(HasFocus(g_dataGrid));
    EXPECT_EQ(1, g_dataGrid->GetGridCursorCol()) << "Tab moved within the grid";
    EXPECT_TRUE(HasFocus(g_maxRowsText));
    // The choice's focus lies on a part of it the toolkit does not report.
    Press(WXK_TAB);
    EXPECT_TRUE(HasFocus(g_queryChoice) || !wxWindow::FindFocus());
    wxWindow* const row[] = {g_executeButton, m_frame->FindWindow(ID_LOAD_BUTTON), m_frame->FindWindow(ID_SAVE_BUTTON),
                             g_sqlEditor};
    for (wxWindow* next : row) {
        SCOPED_TRACE(next->GetName());
        Press(WXK_TAB);
        EXPECT_TRUE(HasFocus(next));
    }

    Focus(g_dataGrid);
    Press(WXK_TAB, wxMOD_SHIFT);
    EXPECT_FALSE(HasFocus(g_dataGrid));
}

TEST_F(WindowKeys, F6GoesRoundTheFourAreas)
{
    Focus(g_tablesList);
    wxWindow* const areas[] = {g_dataGrid, g_sqlEditor, g_messagesText, g_tablesList};
    for (wxWindow* next : areas) {
        SCOPED_TRACE(next->GetName());
        Press(WXK_F6);
        EXPECT_TRUE(HasFocus(next));
    }
    Press(WXK_F6, wxMOD_SHIFT);
    EXPECT_TRUE(HasFocus(g_messagesText));

    // The page shown is the one reached.
    g_detailBook->SetSelection(1);
    Focus(g_tablesList);
    Press(WXK_F6);
    EXPECT_TRUE(HasFocus(g_detailBook->GetPage(1)));
}

TEST_F(WindowKeys, CtrlPageDownAndUpSwitchTheDetailPages)
{
    Focus(g_dataGrid);
    Press(WXK_PAGEDOWN, wxMOD_CONTROL);
    EXPECT_EQ(1, g_detailBook->GetSelection());
    Press(WXK_PAGEDOWN, wxMOD_CONTROL);
    EXPECT_EQ(2, g_detailBook->GetSelection());
    Focus(g_sqlEditor);
    Press(WXK_PAGEUP, wxMOD_CONTROL);
    EXPECT_EQ(1, g_detailBook->GetSelection());
}

TEST_F(WindowKeys, CtrlZUndoesWhereTheFocusIs)
{
    EditCell(1, 3, "edited");
    ASSERT_EQ(1u, g_undoHistory.Size());

    // Typing in the editor is the editor's to undo.
    Focus(g_sqlEditor);
    wxUIActionSimulator input;
    input.Text("abc");
    WaitForInput();
    ASSERT_EQ("abc", g_sqlEditor->GetText());
    Press('Z', wxMOD_CONTROL);
    EXPECT_EQ("", g_sqlEditor->GetText());
    EXPECT_EQ(1u, g_undoHistory.Size());

    Focus(g_dataGrid);
    Press('Z', wxMOD_CONTROL);
    EXPECT_TRUE(g_undoHistory.IsEmpty());
    EXPECT_EQ(std::nullopt, ReadFileRows(m_path, "SELECT v FROM vals WHERE rowid = 1")[0][0]);

    // The Edit menu's entry does the same.
    EditCell(1, 3, "again");
    Focus(g_dataGrid);
    Command(m_frame, ID_UNDO);
    EXPECT_TRUE(g_undoHistory.IsEmpty());
}
