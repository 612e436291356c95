/*
 * Checks that editing, adding and deleting rows of a version-3 database in the grid writes just
 * what was meant. The fixture opens a small people table and loads it into the grid through Show.
 * The tests then change cells or send the pop-up menu's commands, and compare three things: the
 * stored value read by SQL, the text of the cells and the message. A message of "-" set beforehand
 * shows later whether a handler reported anything.
 */
#include <string>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"

namespace {

// An unusual colour, so that finding it on the rowid cell of an added row shows that the grid's
// border colour was used.
const wxColour kBorder(10, 20, 30);

class RowEditing : public FrameTest {
protected:
    void SetUp() override
    {
        // The base class makes the frame and the grid, which the lines after it need.
        FrameTest::SetUp();
        // The rows are made for the cases below: UNIQUE lets a write fail, the note holds a line
        // break and two blanks in a row, and extra is NULL in the first row.
        MakeVersion3Database(m_dir.File("people.db"),
                             "CREATE TABLE people(name varchar(20) UNIQUE, age integer, note longtext, extra);"
                             "INSERT INTO people VALUES('Bob', 30, 'line one\nline two  end', NULL);"
                             "INSERT INTO people VALUES('Cy', 40, 'x', 'y');");
        ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("people.db")));
        g_dataGrid->SetBorderColour(kBorder);
        Show("100");
    }

    void Show(const wxString& limit)
    {
        // The limit has to be in its box before the refresh, as the load goes by it: with "1" the
        // second row is replaced by a "more..." row.
        g_maxRowsText->SetValue(limit);
        g_tableName = "people";
        RefreshAllPages(g_tableName);
        Flush();
    }

    static void Command(int id)
    {
        // The event goes straight to the grid's handler, as if chosen from its pop-up menu,
        // without opening the menu.
        wxCommandEvent event(wxEVT_MENU, id);
        g_dataGrid->GetEventHandler()->ProcessEvent(event);
        Flush();
    }

    // Reads the first cell of a query over the window's own connection. A NULL and an empty result
    // both give "(null)", so a deleted row and a NULL column look the same here.
    static wxString Value(const wxString& sql)
    {
        dbResult result(g_connection);
        EXPECT_TRUE(result.Query(sql)) << result.GetError();
        const char* cell = result.GetRowCount() > 0 ? result.GetCell(0, 0) : nullptr;
        return cell ? wxString::FromUTF8(cell) : wxString("(null)");
    }

    static wxString Message() { return g_messagesText->GetValue(); }
};

} // namespace

TEST_F(RowEditing, AChangedCellWritesThatColumnOnly)
{
    // The apostrophe would end the SQL text early if it were not escaped on the way to the
    // database.
    EditCell(1, 1, "O'Brien");
    EXPECT_EQ("Row has been updated.", Message());
    EXPECT_EQ("O'Brien", Value("SELECT name FROM people WHERE rowid=1"));
    // The cells shown cleaned and the NULL are left exactly as stored.
    EXPECT_EQ("line one\nline two  end", Value("SELECT note FROM people WHERE rowid=1"));
    EXPECT_EQ("(null)", Value("SELECT extra FROM people WHERE rowid=1"));
    EXPECT_EQ("O'Brien", g_dataGrid->GetCellValue(1, 1));
    EXPECT_EQ("line one\nline two  end", g_dataGrid->GetCellValue(1, 3));

    // The integer column turns the typed "42" into a number. "forty" cannot be turned into one, so
    // SQLite keeps it as text and the update still succeeds.
    EditCell(1, 2, "42");
    EXPECT_EQ("integer", Value("SELECT typeof(age) FROM people WHERE rowid=1"));
    EditCell(1, 2, "forty");
    EXPECT_EQ("Row has been updated.", Message());
    EXPECT_EQ("forty", Value("SELECT age FROM people WHERE rowid=1"));
}

TEST_F(RowEditing, AnEditStillOpenWhenAnotherTableIsShownGoesToItsOwnTable)
{
    dbResult create(g_connection);
    ASSERT_TRUE(create.Query("CREATE TABLE other(name varchar); INSERT INTO other VALUES('keep');"));
    // Both tables have a name column in column 1 and a row 1, so a write to the wrong table would
    // replace "keep".
    g_dataGrid->SetGridCursor(1, 1);
    g_dataGrid->EnableCellEditControl();
    wxGridCellEditor* editor = g_dataGrid->GetCellEditor(1, 1);
    static_cast<wxTextCtrl*>(editor->GetControl())->SetValue("Typed");
    // GetCellEditor hands out a counted reference, which has to be given back. The edit itself
    // stays open.
    editor->DecRef();

    g_tableName = "other";
    // The refresh must end the open edit while the grid still belongs to people, or the typed text
    // is lost or lands in other.
    RefreshAllPages(g_tableName);
    Flush();
    EXPECT_EQ("Typed", Value("SELECT name FROM people WHERE rowid=1"));
    EXPECT_EQ("keep", Value("SELECT name FROM other WHERE rowid=1"));
    EXPECT_EQ("keep", g_dataGrid->GetCellValue(1, 1));
}

TEST_F(RowEditing, AFailedUpdateShowsTheStoredValueAgain)
{
    // Row 1 already holds Bob, so the UNIQUE column refuses the value and the grid must go back to
    // Cy.
    EditCell(2, 1, "Bob");
    EXPECT_EQ("Error: UNIQUE constraint failed: people.name", Message());
    EXPECT_EQ("Cy", g_dataGrid->GetCellValue(2, 1));
    EXPECT_EQ("Cy", Value("SELECT name FROM people WHERE rowid=2"));
}

TEST_F(RowEditing, AnAddedRowIsInsertedAtItsFirstChange)
{
    Command(ID_POPUP_ADD);
    // The heading, two stored rows and the new one make 4, which puts the new row at index 3.
    ASSERT_EQ(4, g_dataGrid->GetNumberRows());
    // The rowid stays empty and read-only as long as the row is not in the database.
    EXPECT_EQ("", g_dataGrid->GetCellValue(3, 0));
    EXPECT_TRUE(g_dataGrid->IsReadOnly(3, 0));
    EXPECT_EQ(kBorder, g_dataGrid->GetCellBackgroundColour(3, 0));
    // No column has a DEFAULT: a text column starts empty, any other with 0, and
    // the row gets what its cells show.
    const dbGridTable& cells = *static_cast<dbGridTable*>(g_dataGrid->GetTable());
    // One start value for each column in order: name and note are text types and start empty,
    // while age and the untyped extra start with 0.
    const char* starts[] = {"", "0", "", "0"};
    for (int col = 1; col <= 4; ++col) {
        EXPECT_EQ(starts[col - 1], g_dataGrid->GetCellValue(3, col)) << col;
        EXPECT_FALSE(cells.IsNullCell(3, col)) << col;
        EXPECT_FALSE(g_dataGrid->IsReadOnly(3, col));
    }

    // The first edit inserts the whole row, with the start values of the cells that were not
    // touched.
    EditCell(3, 1, "Dee");
    EXPECT_EQ("Row has been updated.", Message());
    EXPECT_EQ("3", Value("SELECT count(*) FROM people"));
    // The quote function tells a number from a text: age holds the number 0, and extra, which has
    // no type, holds the text '0'.
    EXPECT_EQ("0 '' '0'",
              Value("SELECT quote(age)||' '||quote(note)||' '||quote(extra) FROM people WHERE name='Dee'"));
    ASSERT_EQ(4, g_dataGrid->GetNumberRows());
    EXPECT_EQ("3", g_dataGrid->GetCellValue(3, 0));
    EXPECT_EQ("Dee", g_dataGrid->GetCellValue(3, 1));
}

TEST_F(RowEditing, AnInsertThatFailsKeepsItsRowAndShowsTheStatement)
{
    Command(ID_POPUP_ADD);
    EditCell(3, 1, "Bob");
    EXPECT_EQ("Error: UNIQUE constraint failed: people.name     SQL: INSERT INTO \"people\" "
              "( \"name\",\"age\",\"note\",\"extra\" ) VALUES ( 'Bob',0,'','0' )",
              Message());
    // The refused row stays in the grid with what was typed and still without a rowid, so the next
    // edit tries the insert again.
    ASSERT_EQ(4, g_dataGrid->GetNumberRows());
    EXPECT_EQ("Bob", g_dataGrid->GetCellValue(3, 1));
    EXPECT_EQ("", g_dataGrid->GetCellValue(3, 0));

    EditCell(3, 1, "Eve");
    EXPECT_EQ("Row has been updated.", Message());
    EXPECT_EQ("1", Value("SELECT count(*) FROM people WHERE name='Eve'"));
    // The refused insert used up no rowid, so the new row follows rowid 2 with 3.
    EXPECT_EQ("3", g_dataGrid->GetCellValue(3, 0));
}

TEST_F(RowEditing, TheDeleteKeyDeletesTheCursorRowOnceConfirmed)
{
    // The events of the load are handled before the click, so that the grid is laid out when the
    // cell's place is worked out.
    Flush();
    ClickCell(g_dataGrid, 2, 1);
    ASSERT_EQ(2, g_dataGrid->GetGridCursorRow());
    wxUIActionSimulator input;
    {
        // The block ends the No answer before the Yes answer is set up for the second key press.
        DialogAnswers no(wxID_NO);
        input.Char(WXK_DELETE);
        WaitForInput();
        EXPECT_EQ(1, no.m_asked);
        EXPECT_EQ("Delete 1 row from 'people'?", no.m_message);
        EXPECT_EQ("2", Value("SELECT count(*) FROM people"));
    }
    DialogAnswers yes(wxID_YES);
    input.Char(WXK_DELETE);
    WaitForInput();
    EXPECT_EQ("Row has been deleted.", Message());
    EXPECT_EQ("1", Value("SELECT count(*) FROM people"));
    // No row is left with this rowid, which Value gives as "(null)".
    EXPECT_EQ("(null)", Value("SELECT name FROM people WHERE rowid=2"));
    ASSERT_EQ(2, g_dataGrid->GetNumberRows());
    // The key was used up: no edit starts in the cell that is current now.
    EXPECT_FALSE(g_dataGrid->IsCellEditControlEnabled());
}

TEST_F(RowEditing, RowsWithoutARowidDeleteNothing)
{
    // With a limit of 1 the grid has a heading, one stored row and the "more..." row, whose first
    // cell is no number.
    Show("1");
    ASSERT_EQ("more...", g_dataGrid->GetCellValue(2, 0));
    DialogAnswers yes(wxID_YES);
    g_dataGrid->SetGridCursor(2, 1);
    Command(ID_POPUP_DELETE);
    EXPECT_EQ("Error: 'more...' is not a rowid , ", Message());
    EXPECT_EQ("2", Value("SELECT count(*) FROM people"));
    EXPECT_EQ(3, g_dataGrid->GetNumberRows());

    g_messagesText->SetValue("-");
    // The heading has no row behind it, so Delete passes over it without a message.
    g_dataGrid->SetGridCursor(0, 1);
    Command(ID_POPUP_DELETE);
    EXPECT_EQ("-", Message());
    Command(ID_POPUP_ADD);
    EXPECT_EQ(4, g_dataGrid->GetNumberRows());
    // The row just added has no rowid yet, so Delete leaves it and says nothing.
    g_dataGrid->SetGridCursor(3, 1);
    Command(ID_POPUP_DELETE);
    EXPECT_EQ("-", Message());
    // None of the three attempts got as far as the question, although a Yes stood ready.
    EXPECT_EQ(0, yes.m_asked);
}

TEST_F(RowEditing, WithoutATableTheHandlersDoNothing)
{
    // A query typed by the user: its rows belong to no table.
    g_dataGrid->LoadQuery("", "SELECT rowid, name FROM people");
    g_messagesText->SetValue("-");
    g_dataGrid->SetGridCursor(1, 1);
    Command(ID_POPUP_DELETE);
    Command(ID_POPUP_ADD);
    EXPECT_EQ("Error: the rows of a query cannot be changed here", Message());
    EXPECT_EQ(3, g_dataGrid->GetNumberRows());
    EXPECT_EQ("2", Value("SELECT count(*) FROM people"));

    // The table dropped while it is shown.
    Show("100");
    dbResult drop(g_connection);
    // The table is dropped behind the grid's back, so the grid still shows rows of a table that no
    // longer exists.
    ASSERT_TRUE(drop.Query("DROP TABLE people"));
    g_messagesText->SetValue("-");
    EditCell(1, 1, "Zed");
    Command(ID_POPUP_ADD);
    // Neither the edit nor the new row wrote a message, and the grid kept its 3 rows.
    EXPECT_EQ("-", Message());
    EXPECT_EQ(3, g_dataGrid->GetNumberRows());
}

// Undo writes back what SQLite 3 stored: numbers stay numbers, texts texts, blobs blobs.
TEST_F(RowEditing, UndoRestoresVersion3ValuesWithTheirTypes)
{
    dbResult make(g_connection);
    // One value of each storage class: integer, real, text, blob and NULL. The text '007' would
    // come back as 7 if it were taken for a number, and the blob starts with a zero byte.
    ASSERT_TRUE(make.Query("CREATE TABLE mixed(i, r, t, b, n);"
                           "INSERT INTO mixed VALUES(7, 2.5, '007', x'00ff10', NULL);"));
    // With quote each value is written in a form that shows its type, so one comparison covers
    // both values and types.
    const wxString values = "SELECT quote(i)||' '||quote(r)||' '||quote(t)||' '||quote(b)||' '||quote(n) FROM mixed";
    const wxString before = Value(values);
    g_tableName = "mixed";
    RefreshAllPages(g_tableName);
    Flush();
    EditCell(1, 1, "text now");
    EditCell(1, 2, "9");
    g_dataGrid->SetGridCursor(1, 1);
    DialogAnswers yes(wxID_YES);
    Command(ID_POPUP_DELETE);
    ASSERT_EQ("0", Value("SELECT count(*) FROM mixed"));
    // The undos run backwards: the deleted row returns first, then column r gets 2.5 again, then
    // column i gets 7.
    for (int i = 0; i < 3; ++i)
        g_dataGrid->UndoLastChange();
    EXPECT_EQ(before, Value(values));
    EXPECT_EQ("1", Value("SELECT rowid FROM mixed"));
}
