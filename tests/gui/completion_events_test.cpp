// The editor's completion list belongs to the typing it completes: it closes when the
// user runs the text, works elsewhere or a dialog comes up, and a word chosen with
// the mouse still goes in.
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "grid/data_grid.h"
#include "grid/value_dialog.h"
#include "gui/support/active_window.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

class CompletionEvents : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = m_dir.File("c.db");
        MakeVersion3Database(m_path, "CREATE TABLE people(id, sur, surname); INSERT INTO people VALUES(1, 'A', 'Ames')");
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        m_frame->Raise();
        WaitUntil([this] { return m_frame->IsActive(); });
        SelectTable("people");
    }

    // The editor holds text, the caret at its end and the list open on its last word.
    static void TypeUntilTheListShows(const wxString& text)
    {
        ClickAt(g_sqlEditor, wxPoint(20, 10));
        PressKey('A', wxMOD_CONTROL);
        TypeText(text);
        WaitUntil([] { return g_sqlEditor->AutoCompActive(); }, 2000);
        ASSERT_TRUE(g_sqlEditor->AutoCompActive()) << text;
    }

    std::string m_path;
};

} // namespace

TEST_F(CompletionEvents, RunningTheTextClosesTheList)
{
    const struct {
        int key;
        int modifiers;
        const char* name;
    } runs[] = {{'E', wxMOD_CONTROL, "Execute"}, {WXK_RETURN, wxMOD_CONTROL, "Execute Statement"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        TypeUntilTheListShows("SELECT * FROM people ORDER BY sur");
        PressKey(run.key, run.modifiers);
        Flush();
        EXPECT_FALSE(g_sqlEditor->AutoCompActive());
        EXPECT_EQ(2, g_dataGrid->GetNumberRows()) << "the query ran";
        // Enter next breaks the line: no list is left to choose a word from.
        PressKey(WXK_RETURN);
        EXPECT_EQ("SELECT * FROM people ORDER BY sur\n", g_sqlEditor->GetText());
    }
}

TEST_F(CompletionEvents, WorkingElsewhereClosesTheList)
{
    TypeUntilTheListShows("SELECT * FROM people ORDER BY sur");
    ClickCell(g_dataGrid, 1, 2);
    EXPECT_FALSE(g_sqlEditor->AutoCompActive());

    // A dialog that comes up finds no list over it.
    TypeUntilTheListShows("SELECT * FROM people ORDER BY sur");
    ModalDialogs dialogs;
    bool listWhileDialog = true;
    // The dialog's own loop runs timers.
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        dbValueDialog* dialog = dialogs.Find<dbValueDialog>();
        if (!dialog || !DialogHasFocus())
            return;
        poll.Stop();
        listWhileDialog = g_sqlEditor->AutoCompActive();
        dialog->EndModal(wxID_CANCEL);
    });
    poll.Start(50);
    PressKey(WXK_F2, wxMOD_SHIFT);
    ASSERT_TRUE(WaitUntil([&] { return !poll.IsRunning(); }));
    EXPECT_FALSE(listWhileDialog);
}

TEST_F(CompletionEvents, AWordChosenWithTheMouseGoesIn)
{
    TypeUntilTheListShows("SELECT * FROM people ORDER BY surn");
    // The list shows under the line typed, its first entry chosen.
    const wxPoint caret = g_sqlEditor->PointFromPosition(g_sqlEditor->GetCurrentPos());
    const int below = g_sqlEditor->TextHeight(0) + g_sqlEditor->TextHeight(0) / 2;
    DoubleClickAt(g_sqlEditor, caret + wxPoint(10, below), 60);
    Flush();
    EXPECT_FALSE(g_sqlEditor->AutoCompActive());
    EXPECT_EQ("SELECT * FROM people ORDER BY surname", g_sqlEditor->GetText());
}
