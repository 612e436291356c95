// The tables list's pop-up menu used with the user's own clicks and keys: its
// commands act on the entry pointed at and nothing else, Delete asks first, and the
// menu is gone before its command runs.
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "unit/v2_save_check.h"
#include "v2_test_image.h"

namespace {

class TablesListEvents : public FrameTest {
protected:
    void Open(const std::string& fixture)
    {
        m_path = OpenFixtureCopy(fixture);
        ASSERT_NE("", m_path);
        WaitUntil([this] { return m_frame->IsActive(); });
    }

    // The pop-up menu of the entry name, and its item at position (from 1) by the keyboard.
    static void ChooseFromMenu(const wxString& name, int position)
    {
        std::vector<DialogKeys::Key> keys(position, WXK_DOWN);
        keys.push_back(WXK_RETURN);
        MenuKeys choose{keys};
        RightClickAt(g_tablesList, TablesListEntry(name));
        EXPECT_EQ(1, choose.m_opened);
    }

    // The names sqlite_master holds, read from the file's pages.
    std::vector<std::string> StoredNames() const
    {
        std::string problems;
        std::vector<std::string> names;
        for (const v2::MasterRow& row : v2test::ReadStoredFile(m_path, problems, false).master)
            names.push_back(row.name);
        EXPECT_EQ("", problems);
        return names;
    }

    std::string m_path;
};

// Yes, by its mnemonic.
const DialogKeys::Key kConfirm('Y', wxMOD_ALT);

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST_F(TablesListEvents, DeleteAsksAndDropsOnlyTheEntryPointedAt)
{
    Open("views.db");
    ClickAt(g_tablesList, TablesListEntry("emp"));
    ASSERT_EQ("emp", g_tableName);
    const size_t objects = StoredNames().size();

    {
        // Enter answers the question with its default, No: nothing is dropped.
        DialogKeys keepIt{{WXK_RETURN}};
        ChooseFromMenu("dept", 1);
        ASSERT_EQ(1, keepIt.Shown());
        EXPECT_EQ("Delete table 'dept'? This cannot be undone.", keepIt.m_messages[0]);
        EXPECT_EQ(objects, StoredNames().size());
    }

    DialogKeys dropIt{{kConfirm}};
    ChooseFromMenu("dept", 1);
    ASSERT_EQ(1, dropIt.Shown());
    EXPECT_EQ("Table 'dept' has been deleted. ", g_messagesText->GetValue());
    // The entry now under the pointer, a view, stays, whatever the keys do next.
    MenuKeys noMenu;
    PressKey(WXK_RETURN);
    Pause(300);
    EXPECT_EQ(0, noMenu.m_opened);
    EXPECT_EQ(1, dropIt.Shown());
    const std::vector<std::string> names = StoredNames();
    EXPECT_EQ(objects - 1, names.size());
    EXPECT_FALSE(Holds(names, "dept"));
    EXPECT_TRUE(Holds(names, "dept_count"));
    EXPECT_TRUE(Holds(names, "emp"));
    EXPECT_EQ(0, g_tablesList->GetSelectedItemCount());
}

TEST_F(TablesListEvents, DeleteOfSeveralSelectedNamesThemAll)
{
    Open("views.db");
    ClickAt(g_tablesList, TablesListEntry("exprs"));
    wxUIActionSimulator input;
    input.KeyDown(WXK_CONTROL);
    ClickAt(g_tablesList, TablesListEntry("well_paid"));
    input.KeyUp(WXK_CONTROL);
    WaitForInput();
    ASSERT_EQ(2, g_tablesList->GetSelectedItemCount());
    DialogKeys dropThem{{kConfirm}};
    ChooseFromMenu("well_paid", 1);
    ASSERT_EQ(1, dropThem.Shown());
    EXPECT_EQ("Delete 2 views ('exprs', 'well_paid')? This cannot be undone.", dropThem.m_messages[0]);
    const std::vector<std::string> names = StoredNames();
    EXPECT_FALSE(Holds(names, "exprs"));
    EXPECT_FALSE(Holds(names, "well_paid"));
    EXPECT_TRUE(Holds(names, "on_view"));
}

TEST_F(TablesListEvents, VacuumRunsOnceAndItsMenuIsGone)
{
    Open("views.db");
    ClickAt(g_tablesList, TablesListEntry("emp"));
    ChooseFromMenu("dept", 2);
    EXPECT_EQ("Database has been cleaned up.", g_messagesText->GetValue());
    EXPECT_EQ("dept", g_tableName);
    // No menu is left to take these keys.
    MenuKeys noMenu;
    g_messagesText->SetValue("");
    PressKey(WXK_RETURN);
    PressKey(WXK_DOWN);
    PressKey(WXK_RETURN);
    Pause(300);
    EXPECT_EQ(0, noMenu.m_opened);
    EXPECT_EQ("", g_messagesText->GetValue());
    EXPECT_EQ(7u, StoredNames().size());
}

// Names as the file holds them: bytes that are not UTF-8, a line break.
TEST_F(TablesListEvents, EntriesShowTheirNamesAndOpenTheTableTheyName)
{
    const std::string path = m_dir.File("names.db");
    WriteFile(path, MakeTestImage({{"CREATE TABLE \"caf\xe9\"(a)", "caf\xe9", {{1, {"latin"}}}},
                                   {"CREATE TABLE \"two\nlines\"(a)", "two\nlines", {{1, {"broken"}}}}}));
    ASSERT_TRUE(m_frame->OpenDatabase(path));
    m_frame->Raise();
    ASSERT_EQ(2, g_tablesList->GetItemCount());
    EXPECT_EQ(wxString::FromUTF8("caf\xc3\xa9"), g_tablesList->GetItemText(0));
    EXPECT_EQ(wxString::FromUTF8("two\xc2\xb6lines"), g_tablesList->GetItemText(1));
    for (long item : {0L, 1L}) {
        wxRect label;
        g_tablesList->GetItemRect(item, label, wxLIST_RECT_LABEL);
        ClickAt(g_tablesList, label.GetPosition() + wxPoint(label.width / 2, label.height / 2));
        EXPECT_EQ(item == 0 ? "latin" : "broken", g_dataGrid->GetCellValue(1, 1));
    }
}

TEST_F(TablesListEvents, TheKeyboardStartsInTheListOfTheDatabaseReopened)
{
    Open("views.db");
    // Started again, as the next day: the last database opens with the window.
    DestroyFrame();
    CreateFrame();
    m_frame->Raise();
    WaitUntil([this] { return m_frame->IsActive(); });
    ASSERT_TRUE(g_dbOpen);
    EXPECT_TRUE(HasFocus(g_tablesList));
    // The first arrow key chooses the first entry; the next goes on from it.
    PressKey(WXK_DOWN);
    Flush();
    EXPECT_EQ("dept", g_tableName);
    EXPECT_GT(g_dataGrid->GetNumberRows(), 1);
    PressKey(WXK_DOWN);
    Flush();
    EXPECT_EQ("dept_count", g_tableName);
}
