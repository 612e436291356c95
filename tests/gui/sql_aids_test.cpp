/*
 * Checks the helpers around the SQL editor: statement templates, the history list, and loading and
 * saving SQL files. Menu choices are sent as events made by hand, while the history is clicked
 * with the real pointer, because the change of focus that a click brings is part of what is
 * tested. Each test looks at the resulting text of g_sqlEditor.
 */
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "gui/support/gui_test.h"
#include "sql/history.h"
#include "sql/sql_editor.h"
#include "sql/sql_files.h"

using SqlAids = FrameTest;

namespace {

void ClickHistoryTab()
{
    const wxSize size = g_outputBook->GetClientSize();
    // The search goes up from the bottom edge, so the first hit lies at the tab's lower left. The
    // click is moved 8 to the right and 4 up to fall well inside it.
    for (int y = size.y - 1; y >= 0; --y) {
        for (int x = 0; x < size.x; x += 4) {
            if (g_outputBook->HitTest(wxPoint(x, y)) == 1) {
                ClickAt(g_outputBook, wxPoint(x + 8, y - 4));
                return;
            }
        }
    }
    // FAIL leaves this function only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop
    // the test too.
    FAIL() << "no History tab";
}

void ClickHistoryEntry(int index)
{
    // The middle of the row, found by asking the list what lies where.
    int top = -1, bottom = -1;
    // The first and the last matching y bound the row: one found from 20 to 39 is clicked at 29.
    for (int y = 0; y < g_historyList->GetClientSize().y; ++y) {
        if (g_historyList->HitTest(20, y) == index) {
            bottom = y;
            if (top < 0)
                top = y;
        }
    }
    ASSERT_GE(top, 0) << "row " << index << " is not shown";
    ClickAt(g_historyList, wxPoint(20, (top + bottom) / 2));
}

void Send(wxEvtHandler* handler, wxEventType type, int id, int selection)
{
    wxCommandEvent event(type, id);
    // The selection stands for the entry of the choice control that the user would have picked.
    event.SetInt(selection);
    handler->ProcessEvent(event);
}

} // namespace

TEST_F(SqlAids, TemplatesUseTheSelectedTableWhileItExists)
{
    MakeVersion3Database(m_dir.File("t.db"), "CREATE TABLE people(id integer, name varchar(20));");
    ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("t.db")));
    g_tableName = "people";

    // Entry 3 writes an INSERT with a start value for each column type, 0 for the integer and ''
    // for the varchar.
    Send(m_frame, wxEVT_CHOICE, ID_QUERY_CHOICE, 3);
    EXPECT_EQ("INSERT INTO people (id,name) VALUES (0,'')", g_sqlEditor->GetText());
    // Entry 0 is no template and must leave the text alone.
    Send(m_frame, wxEVT_CHOICE, ID_QUERY_CHOICE, 0);
    EXPECT_EQ("INSERT INTO people (id,name) VALUES (0,'')", g_sqlEditor->GetText());

    // A name that no longer has a table behind it gets the placeholders.
    g_tableName = "gone";
    Send(m_frame, wxEVT_CHOICE, ID_QUERY_CHOICE, 2);
    EXPECT_EQ("UPDATE tableName SET  WHERE ", g_sqlEditor->GetText());
    EXPECT_EQ(0, g_sqlEditor->GetCurrentPos());
}

TEST_F(SqlAids, ClickingAHistoryEntryReplacesTheWholeText)
{
    // This entry has two lines, so that a click which replaced just one line would be noticed.
    g_history.Add("select 1;\nselect 2;");
    g_history.Add("select 3");
    g_historyList->Set(g_history);
    g_sqlEditor->ReplaceText("something typed");
    g_sqlEditor->SetFocus();
    Flush();

    // Showing the page moves the focus to the list, which then selects an entry
    // by itself; what the user typed stays.
    ASSERT_NO_FATAL_FAILURE(ClickHistoryTab());
    ASSERT_EQ(1, g_outputBook->GetSelection());
    EXPECT_EQ("something typed", g_sqlEditor->GetText());

    // The user's own clicks, first on the entry the list chose by itself.
    ASSERT_NO_FATAL_FAILURE(ClickHistoryEntry(0));
    EXPECT_EQ("select 1;\nselect 2;", g_sqlEditor->GetText());
    EXPECT_EQ(0, g_sqlEditor->GetCurrentPos());
    ASSERT_NO_FATAL_FAILURE(ClickHistoryEntry(1));
    EXPECT_EQ("select 3", g_sqlEditor->GetText());
    EXPECT_EQ(1, g_outputBook->GetSelection());
    // Showing an entry in the editor must not change the stored entry.
    EXPECT_EQ("select 1;\nselect 2;", g_history[0]);
}

TEST_F(SqlAids, LoadAndSaveGoThroughTheEditor)
{
    // A lone byte E9 is not valid UTF-8, so the file is read as Latin-1, where it is é. Saving
    // writes UTF-8, which makes it C3 A9, and the line end stays as it was.
    WriteFile(m_dir.File("latin.sql"), "select 'caf\xE9';\r\n");
    ASSERT_TRUE(LoadSqlFile(m_dir.File("latin.sql")));
    EXPECT_EQ(wxString(L"select 'caf\u00E9';\r\n"), g_sqlEditor->GetText());

    ASSERT_TRUE(SaveSqlFile(m_dir.File("out.sql")));
    EXPECT_EQ("select 'caf\xC3\xA9';\r\n", ReadFile(m_dir.File("out.sql")));

    // A failed load leaves the earlier text in the editor.
    EXPECT_FALSE(LoadSqlFile(m_dir.File("missing.sql")));
    EXPECT_EQ(wxString(L"select 'caf\u00E9';\r\n"), g_sqlEditor->GetText());
    EXPECT_TRUE(g_messagesText->GetValue().StartsWith("Error: ")) << g_messagesText->GetValue();

    // The length is given because the literal would otherwise end at its zero byte: 9 characters,
    // the zero and 4 more make 14.
    WriteFile(m_dir.File("zero.sql"), std::string("select 1;\0rest", 14));
    ASSERT_TRUE(LoadSqlFile(m_dir.File("zero.sql")));
    EXPECT_EQ("select 1;", g_sqlEditor->GetText());
    EXPECT_TRUE(g_messagesText->GetValue().Contains("zero byte")) << g_messagesText->GetValue();
}
