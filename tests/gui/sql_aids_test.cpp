#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "gui/support/gui_test.h"
#include "sql/history.h"
#include "sql/sql_editor.h"
#include "sql/sql_files.h"

using SqlAids = FrameTest;

namespace {

void Send(wxEvtHandler* handler, wxEventType type, int id, int selection)
{
    wxCommandEvent event(type, id);
    event.SetInt(selection);
    handler->ProcessEvent(event);
}

} // namespace

TEST_F(SqlAids, TemplatesUseTheSelectedTableWhileItExists)
{
    MakeVersion3Database(m_dir.File("t.db"), "CREATE TABLE people(id integer, name varchar(20));");
    ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("t.db")));
    g_tableName = "people";

    Send(m_frame, wxEVT_CHOICE, ID_QUERY_CHOICE, 3);
    EXPECT_EQ("INSERT INTO people (id,name) VALUES (,'')", g_sqlEditor->GetText());
    Send(m_frame, wxEVT_CHOICE, ID_QUERY_CHOICE, 0);
    EXPECT_EQ("INSERT INTO people (id,name) VALUES (,'')", g_sqlEditor->GetText());

    // A name that no longer has a table behind it gets the placeholders.
    g_tableName = "gone";
    Send(m_frame, wxEVT_CHOICE, ID_QUERY_CHOICE, 2);
    EXPECT_EQ("UPDATE tableName SET  WHERE ", g_sqlEditor->GetText());
    EXPECT_EQ(0, g_sqlEditor->GetCurrentPos());
}

TEST_F(SqlAids, AHistoryEntryReplacesTheWholeText)
{
    g_history.Add("select 1;\nselect 2;");
    g_history.Add("select 3");
    g_historyList->Set(g_history);
    g_outputBook->SetSelection(1);
    g_sqlEditor->ReplaceText("something typed");

    Send(m_frame, wxEVT_LISTBOX, ID_HISTORY_LIST, 0);
    EXPECT_EQ("select 1;\nselect 2;", g_sqlEditor->GetText());
    EXPECT_EQ(0, g_sqlEditor->GetCurrentPos());
    EXPECT_EQ(1, g_outputBook->GetSelection());
    EXPECT_EQ("select 1;\nselect 2;", g_history[0]);
}

TEST_F(SqlAids, LoadAndSaveGoThroughTheEditor)
{
    WriteFile(m_dir.File("latin.sql"), "select 'caf\xE9';\r\n");
    ASSERT_TRUE(LoadSqlFile(m_dir.File("latin.sql")));
    EXPECT_EQ(wxString(L"select 'caf\u00E9';\r\n"), g_sqlEditor->GetText());

    ASSERT_TRUE(SaveSqlFile(m_dir.File("out.sql")));
    EXPECT_EQ("select 'caf\xC3\xA9';\r\n", ReadFile(m_dir.File("out.sql")));

    EXPECT_FALSE(LoadSqlFile(m_dir.File("missing.sql")));
    EXPECT_EQ(wxString(L"select 'caf\u00E9';\r\n"), g_sqlEditor->GetText());
    EXPECT_TRUE(g_messagesText->GetValue().StartsWith("Error: ")) << g_messagesText->GetValue();

    WriteFile(m_dir.File("zero.sql"), std::string("select 1;\0rest", 14));
    ASSERT_TRUE(LoadSqlFile(m_dir.File("zero.sql")));
    EXPECT_EQ("select 1;", g_sqlEditor->GetText());
    EXPECT_TRUE(g_messagesText->GetValue().Contains("zero byte")) << g_messagesText->GetValue();
}
