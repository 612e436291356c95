/*
 * Runs SQL text through the main window's Execute command and compares what the window then shows
 * with what the database holds. Each test starts on a new version-3 file with one table of three
 * rows, puts text in the editor, sends the frame a menu or button event and reads the shared g_
 * widgets. Stored values are read back over the same open connection, without going through the
 * grid. Several tests first turn a page or select a table, so that a reset made by the run can be
 * told from the starting state.
 */
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/result.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

class Execute : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeVersion3Database(m_dir.File("w.db"),
                             "CREATE TABLE t(id integer, name text);"
                             "INSERT INTO t VALUES(1, 'a');"
                             "INSERT INTO t VALUES(2, 'b');"
                             "INSERT INTO t VALUES(3, 'c');");
        ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("w.db")));
    }

    // Types text into the editor and runs it as the user does, by the menu or the button.
    void Run(const wxString& text, int id = ID_EXECUTE)
    {
        g_sqlEditor->ReplaceText(text);
        // The event type has to match the id: the menu item sends wxEVT_MENU, and another id is
        // sent as a button click. ProcessEvent handles it before returning, so callers can check
        // results at once.
        wxCommandEvent event(id == ID_EXECUTE ? wxEVT_MENU : wxEVT_BUTTON, id);
        m_frame->GetEventHandler()->ProcessEvent(event);
        Flush();
    }

    // Gives the first column of the first row. No row gives an empty string too, so it can't be
    // told from a stored empty text.
    wxString Cell(const wxString& sql)
    {
        dbResult result(g_connection);
        EXPECT_TRUE(result.Query(sql)) << result.GetError();
        return result.GetRowCount() > 0 ? result.GetCell(0, 0) : "";
    }

    void ExpectEmptyDetailPages()
    {
        // One row is the heading alone, so a grid with or without its heading passes as empty.
        EXPECT_LE(g_fieldsGrid->GetNumberRows(), 1);
        EXPECT_LE(g_indexesGrid->GetNumberRows(), 1);
        EXPECT_LE(g_triggersGrid->GetNumberRows(), 1);
        EXPECT_EQ("", g_schemaText->GetValue());
    }
};

} // namespace

TEST_F(Execute, AnEmptyEditorOnlyClearsTheMessages)
{
    Run("select 1");
    ASSERT_EQ(1u, g_history.size());
    g_messagesText->SetValue("earlier report");
    // Both books leave page 0 first: the run must bring the output book back, yet leave the detail
    // book on page 2.
    g_outputBook->SetSelection(1);
    g_detailBook->SetSelection(2);

    Run("");
    EXPECT_EQ("", g_messagesText->GetValue());
    EXPECT_EQ(0, g_outputBook->GetSelection());
    EXPECT_EQ(2, g_detailBook->GetSelection());
    EXPECT_EQ(1u, g_history.size());
}

TEST_F(Execute, AFailingStatementIsReportedAndKeepsTheHistory)
{
    Run("select 1");
    g_detailBook->SetSelection(3);

    // Ids 1 and 2 match the first statement, the second fails, and the third still runs and
    // deletes one row.
    const wxString text = "update t set name = 'x' where id < 3;\ninsert into nope values(1);\ndelete from t where id = 3";
    Run(text, ID_EXECUTE_BUTTON);
    EXPECT_EQ("2 rows effected.\nError: no such table: nope\n1 rows effected.", g_messagesText->GetValue());
    EXPECT_EQ(0, g_detailBook->GetSelection());
    EXPECT_EQ(0, g_outputBook->GetSelection());
    // One failed statement keeps the whole text out of the history, though the other two changed
    // the file.
    ASSERT_EQ(1u, g_history.size());
    EXPECT_EQ("select 1", g_history[0]);
    EXPECT_EQ(1u, g_historyList->GetCount());
    EXPECT_EQ("2", Cell("select count(*) from t where name = 'x'"));
    EXPECT_EQ("2", Cell("select count(*) from t"));

    // The same text once it succeeds goes to the front, shown in the list too.
    Run("update t set name = 'y' where id = 1;update t set name = 'z'");
    // The second update has no WHERE and reaches the two rows left after the earlier delete.
    EXPECT_EQ("1 rows effected.\n2 rows effected.", g_messagesText->GetValue());
    ASSERT_EQ(2u, g_historyList->GetCount());
    EXPECT_EQ("update t set name = 'y' where id = 1;update t set name = 'z'", g_historyList->GetString(0));
    EXPECT_EQ(wxNOT_FOUND, g_historyList->GetSelection());
}

TEST_F(Execute, CreateTableListsItAndEmptiesThePages)
{
    ASSERT_NO_FATAL_FAILURE(SelectTable("t"));
    Run("create table fresh(a integer, b text);");
    EXPECT_EQ("Table 'fresh' created.", g_messagesText->GetValue());
    EXPECT_NE(-1, g_tablesList->FindItem(-1, "fresh"));
    EXPECT_EQ(0, g_tablesList->GetSelectedItemCount());
    EXPECT_EQ("", g_tableName);
    EXPECT_EQ(0, g_dataGrid->GetNumberRows());
    ExpectEmptyDetailPages();
}

TEST_F(Execute, AQueryFillsTheGridReadOnly)
{
    ASSERT_NO_FATAL_FAILURE(SelectTable("t"));
    // A limit below the table's three rows is what brings up the marker row.
    g_maxRowsText->SetValue("2");
    Run("update t set name = 'q' where id = 2; select id, name from t order by id");
    EXPECT_EQ("1 rows effected.", g_messagesText->GetValue());
    EXPECT_EQ("", g_tableName);
    EXPECT_EQ(0, g_tablesList->GetSelectedItemCount());
    ExpectEmptyDetailPages();

    // Heading, two rows and the "more..." marker; column 0 is the query's own.
    ASSERT_EQ(4, g_dataGrid->GetNumberRows());
    ASSERT_EQ(2, g_dataGrid->GetNumberCols());
    EXPECT_EQ("id", g_dataGrid->GetCellValue(0, 0));
    EXPECT_EQ("1", g_dataGrid->GetCellValue(1, 0));
    EXPECT_EQ("q", g_dataGrid->GetCellValue(2, 1));
    EXPECT_EQ("more...", g_dataGrid->GetCellValue(3, 0));
    for (int row = 1; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            EXPECT_TRUE(g_dataGrid->IsReadOnly(row, col)) << row << "," << col;
    EXPECT_NE(g_dataGrid->GetBorderColour(), g_dataGrid->GetCellBackgroundColour(1, 0));
    EXPECT_EQ("q", Cell("select name from t where id = 2"));  // the update ran once, the query too
}

TEST_F(Execute, AnUpdateReloadsTheSelectedTable)
{
    ASSERT_NO_FATAL_FAILURE(SelectTable("t"));
    g_detailBook->SetSelection(4);
    Run("update t set name = 'new' where id = 1");
    EXPECT_EQ("1 rows effected.", g_messagesText->GetValue());
    EXPECT_EQ("t", g_tableName);
    EXPECT_EQ(0, g_detailBook->GetSelection());
    // The heading and three rows make four; a further row is allowed.
    ASSERT_GE(g_dataGrid->GetNumberRows(), 4);
    EXPECT_EQ("rowid", g_dataGrid->GetCellValue(0, 0));
    // Column 0 holds the rowid here, so name is column 2, where the query's grid has it in column
    // 1.
    EXPECT_EQ("new", g_dataGrid->GetCellValue(1, 2));
    EXPECT_EQ(3, g_fieldsGrid->GetNumberRows());
    EXPECT_NE("", g_schemaText->GetValue());
    EXPECT_EQ("update t set name = 'new' where id = 1", g_history[0]);
}
