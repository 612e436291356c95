// Ctrl+Enter in the editor runs the statement under the caret, or the text selected,
// with the report, history and grid of Execute; in a grid's cell it only ends the edit.
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "sql/sql_editor.h"

namespace {

const char kThreeInserts[] = "INSERT INTO t VALUES(1);\nINSERT INTO t VALUES(2);\nINSERT INTO t VALUES(3);";

class ExecuteStatement : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = m_dir.File("s.db");
        MakeVersion3Database(m_path, "CREATE TABLE t(a)");
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        m_frame->Raise();
    }

    static void PressCtrlEnter(wxWindow* window)
    {
        window->SetFocus();
        WaitForInput();
        wxUIActionSimulator input;
        input.Char(WXK_RETURN, wxMOD_CONTROL);
        WaitForInput();
        Flush();
    }

    FileRows Rows() const { return ReadFileRows(m_path, "SELECT a FROM t ORDER BY rowid"); }

    std::string m_path;
};

FileRows Values(std::initializer_list<const char*> values)
{
    FileRows rows;
    for (const char* value : values)
        rows.push_back({std::string(value)});
    return rows;
}

} // namespace

TEST_F(ExecuteStatement, CtrlEnterRunsOnlyTheStatementUnderTheCaret)
{
    g_sqlEditor->ReplaceText(kThreeInserts);
    g_sqlEditor->GotoPos(g_sqlEditor->GetText().find("(2)"));
    PressCtrlEnter(g_sqlEditor);
    EXPECT_EQ(Values({"2"}), Rows());
    EXPECT_EQ("1 rows effected.", g_messagesText->GetValue());
    ASSERT_FALSE(g_history.empty());
    EXPECT_EQ("INSERT INTO t VALUES(2);", g_history[0]);
    EXPECT_EQ(kThreeInserts, g_sqlEditor->GetText()) << "the key typed nothing";

    // A selection runs as it is, over statements or within one.
    const int third = int(g_sqlEditor->GetText().find("INSERT INTO t VALUES(3)"));
    g_sqlEditor->SetSelection(third, third + 23);
    PressCtrlEnter(g_sqlEditor);
    EXPECT_EQ(Values({"2", "3"}), Rows());

    // A query shows its rows in the grid, as Execute shows them.
    g_sqlEditor->ReplaceText("INSERT INTO t VALUES(9);\nSELECT a * 10 FROM t ORDER BY a");
    g_sqlEditor->GotoPos(g_sqlEditor->GetLength());
    PressCtrlEnter(g_sqlEditor);
    EXPECT_EQ(Values({"2", "3"}), Rows());
    ASSERT_EQ(3, g_dataGrid->GetNumberRows());
    EXPECT_EQ("20", g_dataGrid->GetCellValue(1, 0));
    EXPECT_EQ("30", g_dataGrid->GetCellValue(2, 0));

    // Execute itself still runs the whole text.
    g_sqlEditor->ReplaceText(kThreeInserts);
    Command(m_frame, ID_EXECUTE);
    EXPECT_EQ(Values({"2", "3", "1", "2", "3"}), Rows());
}

TEST_F(ExecuteStatement, CtrlEnterInAGridCellOnlyEndsTheEdit)
{
    ASSERT_EQ("", QueryRows(*g_connection, "INSERT INTO t VALUES('x')"));
    SelectTable("t");
    g_sqlEditor->ReplaceText("INSERT INTO t VALUES('not run')");
    g_dataGrid->SetGridCursor(1, 1);
    g_dataGrid->SetFocus();
    g_dataGrid->EnableCellEditControl();
    ASSERT_TRUE(g_dataGrid->IsCellEditControlShown());
    wxGridCellEditor* editor = g_dataGrid->GetCellEditor(1, 1);
    static_cast<wxTextCtrl*>(editor->GetControl())->SetValue("edited");
    PressCtrlEnter(editor->GetControl());
    editor->DecRef();
    EXPECT_FALSE(g_dataGrid->IsCellEditControlShown());
    EXPECT_EQ(Values({"edited"}), Rows());
}

TEST_F(ExecuteStatement, TheStatementThatFailedGetsTheCaret)
{
    // Characters of more than one byte before it count as the editor counts them.
    const wxString text = wxString::FromUTF8("INSERT INTO t VALUES('é');\nINSERT INTO t VALUES(2);\nselect nothing from;");
    g_sqlEditor->ReplaceText(text);
    const int failed = g_sqlEditor->PositionRelative(0, text.Find("select"));
    const int second = g_sqlEditor->PositionRelative(0, text.Find("INSERT INTO t VALUES(2)"));
    const struct {
        const char* what;
        int from, to;  // the selection, or the caret where both are the same
    } cases[] = {{"the caret in it", failed + 3, failed + 3}, {"a selection it ends", second, failed + 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_sqlEditor->ReplaceText(text);
        g_sqlEditor->SetSelection(c.from, c.to);
        PressCtrlEnter(g_sqlEditor);
        EXPECT_TRUE(g_messagesText->GetValue().Contains("Error: ")) << g_messagesText->GetValue();
        EXPECT_EQ(failed, g_sqlEditor->GetCurrentPos());
    }
}
