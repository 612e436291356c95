// The Data page's commands used with the user's own clicks and keys on version-2
// files, each file read back with the format layer's own reader: a cell edit, Add,
// Delete, Set to NULL and Undo act on the row the user chose and nothing else.
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/data_grid.h"
#include "grid/filter_line.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "v2_test_image.h"

namespace {

// Yes, by its mnemonic.
const DialogKeys::Key kYes('Y', wxMOD_ALT);

class GridEvents : public FrameTest {
protected:
    void Open(const std::vector<TestTable>& tables)
    {
        m_path = m_dir.File("grid.db");
        WriteFile(m_path, MakeTestImage(tables));
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        g_maxRowsText->SetValue("100");
        m_frame->Raise();
        WaitUntil([this] { return m_frame->IsActive(); });
    }

    void Show(const wxString& table) { ClickAt(g_tablesList, TablesListEntry(table)); }

    // F2 on the cell, its text replaced by the keyboard, then Enter.
    static void TypeIntoCell(int row, int col, const wxString& text)
    {
        ClickCell(g_dataGrid, row, col);
        PressKey(WXK_F2);
        PressKey('A', wxMOD_CONTROL);
        TypeText(text);
        PressKey(WXK_RETURN);
        Pause(100);
    }

    // The grid's pop-up menu on the cell, and its item at position (from 1).
    static void ChooseFromMenu(int row, int col, int position)
    {
        std::vector<DialogKeys::Key> keys(position, WXK_DOWN);
        keys.push_back(WXK_RETURN);
        MenuKeys choose{keys};
        wxUIActionSimulator input;
        input.MouseMove(CellOnScreen(g_dataGrid, row, col));
        WaitForInput();
        input.MouseClick(wxMOUSE_BTN_RIGHT);
        WaitForInput();
        Pause(100);
        EXPECT_EQ(1, choose.m_opened);
    }

    FileRows Stored(const std::string& table) const { return StoredRows(m_path, table); }

    std::string m_path;
};

const TestTable kShadowed = {"CREATE TABLE sh(rowid integer, v text)", "sh",
                             {{1, {"5", "a"}}, {2, {"5", "b"}}, {3, {"7", "c"}}}};
const TestTable kWords = {"CREATE TABLE words(rowid text, v text)", "words", {{1, {"first", "x"}}, {2, {"second", "y"}}}};
const TestTable kPeople = {"CREATE TABLE people(name text NOT NULL, age integer NOT NULL, note)", "people",
                           {{1, {"ann", "30", kTestNull}}, {2, {"bob", "40", "quiet"}}}};

} // namespace

// A column named rowid is a column like any other: the rows are the table's own.
TEST_F(GridEvents, ACellEditChangesItsOwnRowWhateverTheColumnsAreCalled)
{
    Open({kShadowed, kWords});
    Show("sh");
    ASSERT_EQ("a", g_dataGrid->GetCellValue(1, 2));
    TypeIntoCell(1, 2, "z");
    EXPECT_EQ("Row has been updated.", g_messagesText->GetValue());
    EXPECT_EQ((FileRows{{"1", "5", "z"}, {"2", "5", "b"}, {"3", "7", "c"}}), Stored("sh"));

    Show("words");
    TypeIntoCell(2, 2, "why");
    EXPECT_EQ("Row has been updated.", g_messagesText->GetValue());
    EXPECT_EQ((FileRows{{"1", "first", "x"}, {"2", "second", "why"}}), Stored("words"));
}

TEST_F(GridEvents, AddGivesARowTheNotNullColumnsTake)
{
    Open({kPeople});
    Show("people");
    ChooseFromMenu(1, 1, 2);
    ASSERT_EQ(4, g_dataGrid->GetNumberRows());
    TypeIntoCell(3, 1, "cy");
    EXPECT_EQ("Row has been updated.", g_messagesText->GetValue());
    const FileRows rows = Stored("people");
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ((std::vector<std::optional<std::string>>{"cy", "0", "0"}),
              std::vector<std::optional<std::string>>(rows[2].begin() + 1, rows[2].end()));
}

TEST_F(GridEvents, TypingAfterAddGoesIntoTheNewRow)
{
    // The first column, or the one after an INTEGER PRIMARY KEY the engine numbers.
    const TestTable notes = {"CREATE TABLE notes(id integer primary key, title text NOT NULL)", "notes", {}};
    const struct {
        const char* table;
        size_t typedInto;  // of the row as stored: the rowid first
    } cases[] = {{"people", 1}, {"notes", 2}};
    Open({kPeople, notes});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const size_t before = Stored(c.table).size();
        Show(c.table);
        // The keyboard was elsewhere before the right click.
        ClickMiddle(g_filterLine);
        // Add: the keys pass over a Delete greyed for want of rows.
        ChooseFromMenu(before ? 1 : 0, 1, before ? 2 : 1);
        TypeText("cy");
        PressKey(WXK_RETURN);
        Pause(100);
        EXPECT_EQ("", g_filterLine->GetValue());
        const FileRows rows = Stored(c.table);
        ASSERT_EQ(before + 1, rows.size()) << g_messagesText->GetValue();
        EXPECT_EQ("cy", rows.back()[c.typedInto]);
    }
}

TEST_F(GridEvents, DeleteAsksAndDeletesTheRowOfTheCursor)
{
    Open({kPeople});
    Show("people");
    {
        DialogKeys keep{{WXK_RETURN}};  // No, the default
        ClickCell(g_dataGrid, 2, 1);
        PressKey(WXK_DELETE);
        EXPECT_EQ(1, keep.Shown());
        EXPECT_EQ(2u, Stored("people").size());
    }
    DialogKeys drop{{kYes}};
    PressKey(WXK_DELETE);
    ASSERT_EQ(1, drop.Shown());
    EXPECT_EQ("Delete 1 row from 'people'?", drop.m_messages[0]);
    EXPECT_EQ((FileRows{{"1", "ann", "30", std::nullopt}}), Stored("people"));
}

TEST_F(GridEvents, ANullCellBecomesNullOrTheEmptyTextAsTheUserSays)
{
    Open({kPeople});
    Show("people");
    ChooseFromMenu(2, 3, 3);  // Set to NULL
    EXPECT_EQ(std::nullopt, Stored("people")[1][3]);
    // Opened empty and Enter: the empty text.
    ClickCell(g_dataGrid, 1, 3);
    PressKey(WXK_F2);
    PressKey(WXK_RETURN);
    Pause(100);
    EXPECT_EQ("", Stored("people")[0][3].value_or("NULL"));
    // Shift+Delete makes it NULL again.
    ClickCell(g_dataGrid, 1, 3);
    PressKey(WXK_DELETE, wxMOD_SHIFT);
    EXPECT_EQ(std::nullopt, Stored("people")[0][3]);
}

TEST_F(GridEvents, UndoLeavesWhatAnotherProgramChangedSince)
{
    Open({kPeople});
    Show("people");
    TypeIntoCell(1, 1, "anne");
    ASSERT_EQ("anne", Stored("people")[0][1].value_or("NULL"));
    {
        // Another program changes the same row.
        dbConnection other(m_path);
        dbResult change(&other);
        ASSERT_TRUE(change.Query("UPDATE people SET name = 'theirs' WHERE rowid = 1")) << change.GetError();
    }
    ClickCell(g_dataGrid, 1, 2);
    PressKey('Z', wxMOD_CONTROL);
    EXPECT_TRUE(g_messagesText->GetValue().StartsWith("Not undone: row 1 of 'people' has changed since the cell edit"))
        << g_messagesText->GetValue();
    EXPECT_EQ("theirs", Stored("people")[0][1].value_or("NULL"));

    // A change still as the grid left it is undone.
    TypeIntoCell(2, 1, "bobby");
    ClickCell(g_dataGrid, 1, 1);
    PressKey('Z', wxMOD_CONTROL);
    EXPECT_EQ("Undone: cell edit.", g_messagesText->GetValue());
    EXPECT_EQ("bob", Stored("people")[1][1].value_or("NULL"));
}

TEST_F(GridEvents, AViewShowsItsOwnColumnsAndTakesNoEdit)
{
    const std::string path = OpenFixtureCopy("views.db");
    ASSERT_NE("", path);
    const std::string before = ReadFile(path);
    Show("dept_count");
    // Its two columns, name and n, and no rowid.
    EXPECT_EQ(2, g_dataGrid->GetNumberCols());
    EXPECT_EQ("n", g_dataGrid->GetCellValue(0, 1));
    ClickCell(g_dataGrid, 1, 1);
    for (int key : {int(WXK_F2), int(WXK_DELETE), int('7')}) {
        SCOPED_TRACE(key);
        PressKey(key);
        EXPECT_FALSE(g_dataGrid->IsCellEditControlShown());
    }
    EXPECT_EQ(before, ReadFile(path));
}

// Shift+F10 and the Menu key open the grid's menu where its cursor is.
TEST_F(GridEvents, TheKeyboardOpensThePopUpMenu)
{
    Open({kPeople});
    Show("people");
    ClickCell(g_dataGrid, 2, 1);
    for (int key : {int(WXK_MENU), int(WXK_F10)}) {
        SCOPED_TRACE(key);
        MenuKeys close{{WXK_ESCAPE}};
        PressKey(key, key == WXK_F10 ? wxMOD_SHIFT : wxMOD_NONE);
        Pause(300);
        EXPECT_EQ(1, close.m_opened);
    }
}

// A tooltip under the frozen heading is that of the cell under the pointer.
TEST_F(GridEvents, TheTooltipIsThatOfTheCellUnderThePointer)
{
    const std::string first(300, 'f');
    const std::string second(300, 's');
    Open({{"CREATE TABLE t(v)", "t", {{1, {first}}, {2, {second}}}}});
    Show("t");
    wxUIActionSimulator input;
    input.MouseMove(CellOnScreen(g_dataGrid, 2, 1, wxPoint(8, 6)));
    WaitForInput();
    input.MouseMove(CellOnScreen(g_dataGrid, 2, 1, wxPoint(12, 8)));
    WaitForInput();
    EXPECT_EQ(wxString(second.substr(0, 80)), g_dataGrid->GetGridWindow()->GetToolTipText().BeforeFirst('\n'));
}
