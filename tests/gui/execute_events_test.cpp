// Execute reached with the user's own clicks and keys: one run per action however fast
// they come, the report one line per statement, and the keyboard focus left where the
// user works.
#include <wx/button.h>
#include <wx/fdrepdlg.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "grid/data_grid.h"
#include "grid/filter_line.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

class ExecuteEvents : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = m_dir.File("runs.db");
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));  // a new version-2 file
        RunSql("create table t(a)");
        m_frame->Raise();
        WaitUntil([this] { return m_frame->IsActive(); });
    }

    // The editor's text as the user types it.
    static void TypeIntoEditor(const wxString& text)
    {
        ClickAt(g_sqlEditor, wxPoint(20, 10));
        PressKey('A', wxMOD_CONTROL);
        TypeText(text);
        ASSERT_EQ(text, g_sqlEditor->GetText());
    }

    size_t Rows() const { return StoredRows(m_path, "t").size(); }

    std::string m_path;
};

} // namespace

TEST_F(ExecuteEvents, ADoubleClickOrABouncingKeyRunsOnce)
{
    TypeIntoEditor("insert into t values(1)");
    size_t expected = 0;
    for (int gap : {60, 250}) {
        SCOPED_TRACE(gap);
        DoubleClickAt(g_executeButton, Middle(g_executeButton), gap);
        Pause(500);
        EXPECT_EQ(++expected, Rows());
        EXPECT_EQ("1 rows effected.", g_messagesText->GetValue());
    }
    // Ctrl+E twice within 50 ms, from the editor.
    ClickAt(g_sqlEditor, wxPoint(20, 10));
    PressKey('E', wxMOD_CONTROL);
    Pause(40);
    PressKey('E', wxMOD_CONTROL);
    Pause(500);
    EXPECT_EQ(++expected, Rows());
    // Two separate actions are two runs.
    ClickAt(g_executeButton, Middle(g_executeButton));
    Pause(800);
    ClickAt(g_executeButton, Middle(g_executeButton));
    EXPECT_EQ(expected + 2, Rows());
}

TEST_F(ExecuteEvents, AKeyPressedWhileARunWorksIsNotRunAfterIt)
{
    // A run of about a second: the key comes while it works.
    RunSql("insert into t values(1); insert into t values(2); insert into t values(3); insert into t values(4)");
    TypeIntoEditor("insert into t values(5); select count(*) from t a, t b, t c, t d, t e, t f, t g, t h, t i");
    PressKeyLater(300, "ctrl+e");
    ClickAt(g_executeButton, Middle(g_executeButton));
    Pause(1000);
    EXPECT_EQ(5u, Rows());
}

TEST_F(ExecuteEvents, TheReportHasALinePerStatementAndTheCaretGoesToTheOneThatFailed)
{
    TypeIntoEditor("insert into t values(1);\ninsert into t values(2);\nselect nothing from;\ninsert into t values(3)");
    ClickAt(g_executeButton, Middle(g_executeButton));
    // The statement runs with its semicolon, as in the whole text the engine is given.
    EXPECT_EQ("1 rows effected.\n1 rows effected.\nError: near \";\": syntax error\n1 rows effected.",
              g_messagesText->GetValue());
    EXPECT_EQ(3u, Rows());
    const int failed = g_sqlEditor->GetText().Find("select");
    EXPECT_EQ(failed, g_sqlEditor->GetCurrentPos());
    EXPECT_TRUE(HasFocus(g_sqlEditor));
}

TEST_F(ExecuteEvents, TypingAfterAnExecuteGoesOnInTheEditor)
{
    // The caret stays where it was, or goes to the start of the statement that failed.
    const struct {
        const char* text;
        const char* typedAfter;
    } cases[] = {
        {"insert into t values(1)", "insert into t values(1)x"},
        {"BEGIN", "BEGINx"},
        {"select nothing from", "xselect nothing from"},
        {"select * from t", "select * from tx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TypeIntoEditor(c.text);
        ClickAt(g_executeButton, Middle(g_executeButton));
        TypeText("x");
        EXPECT_EQ(c.typedAfter, g_sqlEditor->GetText());
        EXPECT_EQ("", g_filterLine->GetValue());
    }
}

TEST_F(ExecuteEvents, EscInTheFilterLineBringsEveryRowOfAQueryBack)
{
    RunSql("insert into t values('one'); insert into t values('two')");
    TypeIntoEditor("select a from t");
    ClickAt(g_executeButton, Middle(g_executeButton));
    ASSERT_EQ(3, g_dataGrid->GetNumberRows());
    ClickAt(g_filterLine, Middle(g_filterLine));
    TypeText("nothing like it");
    PressKey(WXK_RETURN);
    EXPECT_EQ(1, g_dataGrid->GetNumberRows());  // the heading stays
    PressKey(WXK_ESCAPE);
    EXPECT_EQ("", g_filterLine->GetValue());
    EXPECT_EQ(3, g_dataGrid->GetNumberRows());
}

TEST_F(ExecuteEvents, FindKeepsTheFocusInItsDialog)
{
    RunSql("insert into t values('one'); insert into t values('two'); insert into t values('one again')");
    ClickAt(g_tablesList, TablesListEntry("t"));
    ClickCell(g_dataGrid, 1, 1);
    PressKey('F', wxMOD_CONTROL);
    wxFindReplaceDialog* find = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        find = dynamic_cast<wxFindReplaceDialog*>(wxGetTopLevelParent(wxWindow::FindFocus()));
        return find != nullptr;
    }));
    TypeText("one");
    // Enter finds the next cell holding it, and again the other one.
    PressKey(WXK_RETURN);
    const int first = g_dataGrid->GetGridCursorRow();
    PressKey(WXK_RETURN);
    const int second = g_dataGrid->GetGridCursorRow();
    EXPECT_EQ(4, first + second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(HasFocus(find));
    PressKey(WXK_ESCAPE);
}
