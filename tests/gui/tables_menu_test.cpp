// The tables list's pop-up menu by mouse and keyboard, and reloading the table
// shown with a new row limit, on version-2 files.
#include <functional>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"

namespace {

// Opens a fixture and watches the pop-up menus. Each one is counted, the selection at that moment
// is noted, and the keys in m_menuKeys are sent to it.
class TablesMenu : public FrameTest {
protected:
    void Open(const std::string& fixture)
    {
        m_path = CopyFixture(fixture);
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        g_maxRowsText->SetValue("100");
        m_frame->Raise();
        Flush();
        // Bound anew in each test, because every test has a new list. The fixture object outlives
        // the list: TearDown destroys the frame first.
        g_tablesList->Bind(wxEVT_MENU_OPEN, &TablesMenu::OnMenuOpen, this);
    }

    // The middle of an entry's label, in the list's client coordinates.
    static wxPoint EntryCentre(long item)
    {
        // The label's rectangle is used rather than the whole row, so a click lands on the text.
        wxRect label;
        EXPECT_TRUE(g_tablesList->GetItemRect(item, label, wxLIST_RECT_LABEL));
        return label.GetPosition() + wxPoint(label.width / 2, label.height / 2);
    }

    static wxString Selected()
    {
        const long item = g_tablesList->GetFirstSelected();
        // GetFirstSelected gives -1 when nothing is selected; the text makes such a failure
        // readable.
        return item < 0 ? wxString("(none)") : g_tablesList->GetItemText(item);
    }

    // Opened menus are answered at once by these keys.
    void OnMenuOpen(wxMenuEvent& event)
    {
        event.Skip();
        if (!event.GetMenu() || event.GetMenu()->IsAttached())
            return;  // the menu bar's menus
        ++m_menusOpened;
        // Noted now, since a test must see what was selected when the menu opened, not after its
        // command ran.
        m_selectedWhenOpened = Selected();
        // The lambda runs after this handler has returned, so it takes its own copy of the keys.
        const std::vector<int> keys = m_menuKeys;
        wxTheApp->CallAfter([keys] {
            wxUIActionSimulator input;
            for (int key : keys)
                input.Char(key);
        });
    }

    void PressKey(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        WaitForInput();
    }

    std::string m_path;
    int m_menusOpened = 0;
    wxString m_selectedWhenOpened;
    // Escape closes the menu without choosing anything. PopupMenu returns once the menu is
    // dismissed, so some key has to end it or the test would hang.
    std::vector<int> m_menuKeys = {WXK_ESCAPE};
};

} // namespace

TEST_F(TablesMenu, TheMenuOpensOnTheOnlyEntryAndItsCommandsRun)
{
    Open("text-values.db");
    ASSERT_EQ(1, g_tablesList->GetItemCount());
    // Down to the second item, Vacuum, and choose it.
    m_menuKeys = {WXK_DOWN, WXK_DOWN, WXK_RETURN};
    wxUIActionSimulator input;
    // The entry is not clicked with the left button first: the right click alone must open the
    // menu on it.
    input.MouseMove(g_tablesList->ClientToScreen(EntryCentre(0)));
    WaitForInput();
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    WaitForInput();
    EXPECT_GE(m_menusOpened, 1);
    EXPECT_EQ("vals", m_selectedWhenOpened);
    // This message shows that the chosen command ran, not just that the menu opened.
    EXPECT_EQ("Database has been cleaned up.", g_messagesText->GetValue());
}

TEST_F(TablesMenu, EntriesAreFoundWhereTheyShow)
{
    Open("views.db");
    const long last = g_tablesList->GetItemCount() - 1;
    // Keeps the three entries clicked below, 0, 2 and last, different from each other.
    ASSERT_GT(last, 2);
    // A click selects the entry under the pointer, the last one included.
    for (long item : {0L, 2L, last}) {
        SCOPED_TRACE(item);
        ClickAt(g_tablesList, EntryCentre(item));
        EXPECT_EQ(g_tablesList->GetItemText(item), Selected());
        // EntryAt takes the same client coordinates as the click and must name the same entry.
        EXPECT_EQ(item, g_tablesList->EntryAt(EntryCentre(item)));
    }
    wxRect lastLabel;
    g_tablesList->GetItemRect(last, lastLabel, wxLIST_RECT_LABEL);
    // Four pixels below the last label, at half its width, there is no entry any more.
    EXPECT_EQ(-1, g_tablesList->EntryAt(lastLabel.GetBottomLeft() + wxPoint(lastLabel.width / 2, 4)));
}

TEST_F(TablesMenu, ARightClickMakesTheEntryTheSelectionAndOnlyEntriesHaveAMenu)
{
    Open("views.db");
    // Starts with the first entry selected, so the right click on the last one has to move the
    // selection.
    ClickAt(g_tablesList, EntryCentre(0));
    const long last = g_tablesList->GetItemCount() - 1;
    wxUIActionSimulator input;
    input.MouseMove(g_tablesList->ClientToScreen(EntryCentre(last)));
    WaitForInput();
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    WaitForInput();
    EXPECT_EQ(1, m_menusOpened);
    EXPECT_EQ(g_tablesList->GetItemText(last), m_selectedWhenOpened);
    // The earlier selection must be dropped, not extended.
    EXPECT_EQ(1, g_tablesList->GetSelectedItemCount());

    // Empty space below the entries.
    wxRect label;
    g_tablesList->GetItemRect(last, label, wxLIST_RECT_LABEL);
    // A full label height below the last entry, so the click falls on empty space. The count then
    // has to stay at 1.
    input.MouseMove(g_tablesList->ClientToScreen(label.GetBottomLeft() + wxPoint(label.width / 2, label.height)));
    WaitForInput();
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    WaitForInput();
    EXPECT_EQ(1, m_menusOpened);
}

TEST_F(TablesMenu, TheKeyboardOpensTheMenuOfTheSelectedEntry)
{
    Open("views.db");
    const long last = g_tablesList->GetItemCount() - 1;
    // The click selects the entry and brings the keyboard focus to the list, where the key presses
    // below must arrive.
    ClickAt(g_tablesList, EntryCentre(last));
    ASSERT_EQ(g_tablesList->GetItemText(last), Selected());
    PressKey(WXK_F10, wxMOD_SHIFT);
    EXPECT_EQ(1, m_menusOpened);
    // The first menu is already closed by the Escape that OnMenuOpen sent, so this key reaches the
    // list and opens a second one.
    PressKey(WXK_MENU);
    EXPECT_EQ(2, m_menusOpened);
    EXPECT_EQ(g_tablesList->GetItemText(last), m_selectedWhenOpened);
}

// A new row limit applies to the table shown by Enter in the box or a click on its entry.
TEST_F(TablesMenu, TheTableShownIsLoadedAgainWithANewRowLimit)
{
    Open("text-values.db");
    ClickAt(g_tablesList, EntryCentre(0));
    ASSERT_EQ("vals", g_tableName);
    ASSERT_EQ(37, g_dataGrid->GetNumberRows());

    g_maxRowsText->SetValue("5");
    // The entry is already selected, so the selection does not change; the click itself has to
    // cause the reload.
    ClickAt(g_tablesList, EntryCentre(0));
    EXPECT_EQ(7, g_dataGrid->GetNumberRows());  // heading, 5 rows, "more..."

    g_maxRowsText->SetFocus();
    // With the old 5 selected, the typed digits replace it instead of joining it.
    g_maxRowsText->SelectAll();
    wxUIActionSimulator input;
    input.Text("10");
    input.Char(WXK_RETURN);
    WaitForInput();
    EXPECT_EQ("10", g_maxRowsText->GetValue());
    // The heading, 10 rows and the "more..." row.
    EXPECT_EQ(12, g_dataGrid->GetNumberRows());
}

TEST_F(TablesMenu, TheRowLimitBoxHoldsSevenDigits)
{
    // Measured in the box's own font and compared with its client width, which leaves out the
    // border.
    const int digits = g_maxRowsText->GetTextExtent("0000000").x;
    EXPECT_GE(g_maxRowsText->GetClientSize().x, digits);
}
