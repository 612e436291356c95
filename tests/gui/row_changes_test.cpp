// On a version-2 file: Delete acts on the rows highlighted (or the cursor's row)
// once confirmed; Undo takes back grid changes in order, a deleted row coming
// back with its stored bytes and rowid; a new row leaves its key and DEFAULTs to
// the engine.
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "grid/data_grid.h"
#include "grid/undo_history.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"

namespace {

// Column 0 of the grid holds the rowid, so the table's own columns count from 1. Row 0 is the
// heading, so while no row is deleted, grid row n shows rowid n of this table.
const int kLabel = 2;
const int kV = 3;

class RowChanges : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = OpenFixtureCopy("text-values.db");
        // OpenFixtureCopy returns an empty path when the open fails. A fatal failure in SetUp
        // keeps the test body from running on a missing table.
        ASSERT_NE("", m_path);
        SelectTable("vals");
    }

    // These reads go through a separate connection to the file, so they check what was written and
    // not what the grid happens to show.
    FileRows AllRows() const { return ReadFileRows(m_path, "SELECT rowid, * FROM vals"); }

    std::string Count() const { return ReadFileRows(m_path, "SELECT count(*) FROM vals")[0][0].value_or("-"); }

    // This hides the global function of the same name and fills in the grid. Without the leading
    // colons the call would find this two-argument member and not compile.
    static void ClickCell(int row, int col) { ::ClickCell(g_dataGrid, row, col); }

    static void Press(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        WaitForInput();
    }

    std::string m_path;
};

} // namespace

TEST_F(RowChanges, DeleteAfterDownDeletesTheHighlightedRow)
{
    ClickCell(4, kLabel);
    Press(WXK_DOWN);
    // The highlight has moved from row 4 to row 5, so rowid 5 must go and rowid 4 must stay,
    // leaving 35 of the 36 rows.
    ASSERT_EQ(5, g_dataGrid->GetGridCursorRow());
    DialogAnswers yes(wxID_YES);
    Press(WXK_DELETE);
    EXPECT_EQ("Delete 1 row from 'vals'?", yes.m_message);
    EXPECT_EQ("Row has been deleted.", g_messagesText->GetValue());
    EXPECT_EQ("35", Count());
    EXPECT_TRUE(ReadFileRows(m_path, "SELECT * FROM vals WHERE rowid = 5").empty());
    EXPECT_EQ(1u, ReadFileRows(m_path, "SELECT * FROM vals WHERE rowid = 4").size());
}

TEST_F(RowChanges, DeleteActsOnEveryRowSelected)
{
    // The click sets row 10 and two Shift+Down steps extend the selection over rows 10, 11 and 12.
    ClickCell(10, kLabel);
    Press(WXK_DOWN, wxMOD_SHIFT);
    Press(WXK_DOWN, wxMOD_SHIFT);
    ASSERT_EQ(3u, g_dataGrid->RowsToDelete().size());
    {
        // Answering No must leave all 36 rows. The block takes this answer back before the next
        // one is set up.
        DialogAnswers no(wxID_NO);
        Press(WXK_DELETE);
        EXPECT_EQ("Delete 3 rows from 'vals'?", no.m_message);
        EXPECT_EQ("36", Count());
    }
    DialogAnswers yes(wxID_YES);
    Press(WXK_DELETE);
    EXPECT_EQ("3 rows have been deleted.", g_messagesText->GetValue());
    EXPECT_TRUE(ReadFileRows(m_path, "SELECT * FROM vals WHERE rowid BETWEEN 10 AND 12").empty());
    EXPECT_EQ("33", Count());
}

TEST_F(RowChanges, DeleteInACellEditorEditsTheTextOnly)
{
    ClickCell(7, kLabel);
    Press(WXK_F2);
    ASSERT_TRUE(g_dataGrid->IsCellEditControlShown());
    // A Yes stands ready so that a wrongly started row delete would go through and show in the
    // count, besides showing in m_asked.
    DialogAnswers yes(wxID_YES);
    // Home puts the caret before the first character, so Delete takes just that one and the label
    // becomes "nner runs".
    Press(WXK_HOME);
    Press(WXK_DELETE);
    Press(WXK_RETURN);
    EXPECT_EQ(0, yes.m_asked);
    EXPECT_EQ("36", Count());
    EXPECT_EQ("nner runs", ReadFileRows(m_path, "SELECT label FROM vals WHERE rowid = 7")[0][0]);
}

// Deleted rows hold tabs, line breaks, control bytes, blanks and NULLs: Undo
// brings each back with its rowid and exactly its stored bytes.
TEST_F(RowChanges, UndoTakesBackChangesInOrderAndRestoresTheStoredBytes)
{
    const FileRows before = AllRows();
    EditCell(1, kV, "edited");
    // Row 1 and nineteen Shift+Down steps make 20 selected rows, so 16 of 36 remain after the
    // delete.
    ClickCell(1, kLabel);
    for (int i = 0; i < 19; ++i)
        Press(WXK_DOWN, wxMOD_SHIFT);
    DialogAnswers yes(wxID_YES);
    Press(WXK_DELETE);
    ASSERT_EQ("16", Count());
    g_maxRowsText->SetValue("100");
    // The added row exists in the grid alone until a cell of it is edited, and that edit inserts
    // it and brings the count to 17.
    wxCommandEvent add(wxEVT_MENU, ID_POPUP_ADD);
    g_dataGrid->GetEventHandler()->ProcessEvent(add);
    EditCell(g_dataGrid->GetNumberRows() - 1, kLabel, "added");
    ASSERT_EQ("17", Count());
    // The cell edit, the delete of 20 rows and the insert count as one change each, so one undo
    // brings all 20 rows back.
    ASSERT_EQ(3u, g_undoHistory.Size());

    g_dataGrid->UndoLastChange();
    EXPECT_EQ("Undone: added row.", g_messagesText->GetValue());
    EXPECT_EQ("16", Count());
    g_dataGrid->UndoLastChange();
    EXPECT_EQ("Undone: deleted rows.", g_messagesText->GetValue());
    EXPECT_EQ("36", Count());
    // The third undo reaches the cell edit made first. It can succeed only because the deleted row
    // 1 is back by then.
    g_dataGrid->UndoLastChange();
    EXPECT_EQ(before, AllRows());
    // The old value was a real NULL, which must not come back as the text "NULL" that the grid
    // shows for it.
    EXPECT_EQ(std::nullopt, ReadFileRows(m_path, "SELECT v FROM vals WHERE rowid = 1")[0][0]);
    // The grid shows the rows as they are again.
    EXPECT_EQ("NULL", g_dataGrid->GetCellValue(1, kLabel));
    // A further undo on the empty history only reports that and leaves the file alone.
    g_dataGrid->UndoLastChange();
    EXPECT_EQ("Nothing to undo.", g_messagesText->GetValue());
    EXPECT_EQ(before, AllRows());
}

TEST_F(RowChanges, UndoReachesBackTwentyChanges)
{
    const FileRows before = AllRows();
    // Each of 25 rows gets one edit, so every one of the 25 undos below is needed to get the first
    // state back.
    for (int i = 1; i <= 25; ++i)
        EditCell(i, kV, wxString::Format("edit %d", i));
    for (int i = 0; i < 25; ++i)
        g_dataGrid->UndoLastChange();
    EXPECT_EQ(before, AllRows());
}

TEST_F(RowChanges, UndoForgetsWhatAnotherDatabaseOrAChangingExecuteLeaves)
{
    EditCell(1, kV, "edited");
    RunSql("SELECT count(*) FROM vals");
    EXPECT_EQ(1u, g_undoHistory.Size()) << "a query changes nothing";
    // An UPDATE run by Execute may change rows that the kept undo steps refer to, so the history
    // is emptied.
    RunSql("UPDATE vals SET label = 'x' WHERE rowid = 2");
    EXPECT_TRUE(g_undoHistory.IsEmpty());

    SelectTable("vals");
    EditCell(1, kV, "again");
    // Opening the same file again counts as opening another database, and the history goes as
    // well.
    ASSERT_TRUE(m_frame->OpenDatabase(m_path));
    EXPECT_TRUE(g_undoHistory.IsEmpty());
}

TEST_F(RowChanges, ANewRowLeavesItsKeyAndDefaultsToTheEngineAndWritesTheOthersAsShown)
{
    RunSql("CREATE TABLE t(id INTEGER PRIMARY KEY, name text, n DEFAULT 5, s DEFAULT 'x y')");
    SelectTable("t");
    // The cell text alone does not settle whether a cell is NULL, so the table behind the grid is
    // asked.
    const dbGridTable& cells = *static_cast<dbGridTable*>(g_dataGrid->GetTable());
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        Command(g_dataGrid, ID_POPUP_ADD);
        const int row = g_dataGrid->GetNumberRows() - 1;
        // The key cell starts empty but not NULL, as its value is not known before the insert. The
        // DEFAULT columns already show 5 and "x y".
        EXPECT_EQ("", g_dataGrid->GetCellValue(row, 1));
        EXPECT_FALSE(cells.IsNullCell(row, 1));
        EXPECT_EQ("", g_dataGrid->GetCellValue(row, 2));
        EXPECT_FALSE(cells.IsNullCell(row, 2));
        EXPECT_EQ("5", g_dataGrid->GetCellValue(row, 3));
        EXPECT_EQ("x y", g_dataGrid->GetCellValue(row, 4));
        // This edit inserts the row, and the engine gives key 1 to "a" and 2 to "b".
        EditCell(row, 2, name);
        EXPECT_EQ("Row has been updated.", g_messagesText->GetValue());
    }
    // The default emptied on purpose is the engine's too; a typed one is stored as typed.
    Command(g_dataGrid, ID_POPUP_ADD);
    int row = g_dataGrid->GetNumberRows() - 1;
    // Emptying n does not store an empty text: row 3 gets the engine's 5.
    EditCell(row, 3, "");
    Command(g_dataGrid, ID_POPUP_ADD);
    row = g_dataGrid->GetNumberRows() - 1;
    // The typed "007" keeps its zeros, so it is not turned into the number 7.
    EditCell(row, 3, "007");
    // The first two values are the rowid and id, which are the same thing for an INTEGER PRIMARY
    // KEY. The name left untouched in rows 3 and 4 is written as the empty text it showed.
    const FileRows expected = {
        {"1", "1", "a", "5", "x y"},
        {"2", "2", "b", "5", "x y"},
        {"3", "3", "", "5", "x y"},
        {"4", "4", "", "007", "x y"},
    };
    EXPECT_EQ(expected, ReadFileRows(m_path, "SELECT rowid, * FROM t"));
}
