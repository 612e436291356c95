// Files and text dropped onto the window from another program: a database file opens
// wherever it lands, text dropped on the SQL editor goes into its text.
#include "app/frame.h"
#include "app/globals.h"
#include "grid/data_grid.h"
#include "grid/filter_line.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

#include <wx/filename.h>

namespace {

class DropEvents : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_frame->Raise();
        WaitUntil([this] { return m_frame->IsActive(); });
    }

    static wxString OpenPath() { return g_dbOpen && g_dbPath ? g_dbPath->GetFullPath() : wxString(); }
};

} // namespace

TEST_F(DropEvents, ADatabaseFileOpensWhereverItIsDropped)
{
    // Two files in turn, so that each drop opens another one.
    const wxString files[] = {wxString::FromUTF8(CopyFixture("views.db").c_str()),
                              wxString::FromUTF8(CopyFixture("names.db").c_str())};
    const struct {
        const char* where;
        wxWindow* window;
    } spots[] = {
        {"the SQL editor", g_sqlEditor},
        {"the filter line", g_filterLine},
        {"the Messages page", g_messagesText},
        {"the Max Rows field", g_maxRowsText},
        {"the grid", g_dataGrid},
        {"the tables list", g_tablesList},
    };
    int dropped = 0;
    for (const auto& spot : spots) {
        SCOPED_TRACE(spot.where);
        const wxString& file = files[dropped++ % 2];
        ASSERT_TRUE(DropOnto(spot.window, Middle(spot.window), file));
        EXPECT_TRUE(WaitUntil([&] { return OpenPath() == file; }, 3000)) << OpenPath();
        EXPECT_EQ("", g_filterLine->GetValue());
        EXPECT_EQ("", g_sqlEditor->GetText());
    }
}

TEST_F(DropEvents, TextDroppedOnTheEditorGoesIntoItsText)
{
    g_sqlEditor->ReplaceText("SELECT  FROM t");
    const wxPoint gap = g_sqlEditor->PointFromPosition(7) + wxPoint(1, g_sqlEditor->TextHeight(0) / 2);
    ASSERT_TRUE(DropOnto(g_sqlEditor, gap, "name", true));
    EXPECT_EQ("SELECT name FROM t", g_sqlEditor->GetText());
}
