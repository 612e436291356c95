// Long work in the window: its progress shows once it has gone on for half a second,
// and Cancel stops an open (the database open before stays) or an Execute run (what
// ran before stays, written to the file).
#include <set>
#include <wx/eventfilter.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "bench/v2_big_file.h"
#include "db/v2/store/store.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"

namespace {

// Presses Cancel of a progress dialog as soon as it shows, and keeps what it said then.
class CancelOnShow : public wxEventFilter {
public:
    CancelOnShow() { wxEvtHandler::AddFilter(this); }
    ~CancelOnShow() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        auto* dialog = wxDynamicCast(event.GetEventObject(), wxGenericProgressDialog);
        wxWindow* cancel = dialog && dialog->IsShown() ? dialog->FindWindow(wxID_CANCEL) : nullptr;
        if (dialog)
            m_dialogs.insert(dialog);
        if (cancel && m_said.empty()) {
            m_said = dialog->GetMessage();
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->ProcessWindowEvent(click);
        }
        return Event_Skip;
    }

    std::set<wxGenericProgressDialog*> m_dialogs;
    wxString m_said;
};

using Progress = FrameTest;

} // namespace

// A version-2 file is served by its pages: a million rows open with no long load
// that a progress display would offer to cancel.
TEST_F(Progress, ALargeVersion2FileOpensWithoutALongLoad)
{
    const std::string small = m_dir.File("small.db");
    MakeVersion3Database(small, "CREATE TABLE t(a)");
    ASSERT_TRUE(m_frame->OpenDatabase(small));
    const std::string big = m_dir.File("big.db");
    bigfile::MakeFile(big, 1000000);

    CancelOnShow cancel;
    EXPECT_TRUE(m_frame->OpenDatabase(big));
    EXPECT_EQ("", cancel.m_said);
    EXPECT_EQ("Tabulon : big.db", m_frame->GetTitle());
}

TEST_F(Progress, CancelEndsALongExecuteRunAndWhatRanBeforeIsSaved)
{
    const std::string path = m_dir.File("two.db");
    ASSERT_TRUE(m_frame->OpenDatabase(path));  // a new version-2 file
    wxString fill = "create table t(a);";
    for (int i = 1; i <= 30; ++i)
        fill += wxString::Format("insert into t values(%d);", i);
    RunSql(fill);
    ASSERT_EQ(wxString::npos, g_messagesText->GetValue().find("Error")) << g_messagesText->GetValue();

    CancelOnShow cancel;
    RunSql("update t set a = 'quick' where rowid = 2");
    EXPECT_TRUE(cancel.m_dialogs.empty());  // work that ends sooner shows nothing

    RunSql("update t set a = 'x' where rowid = 1;\n"
           "select count(*) from t a, t b, t c, t d, t e, t f, t g;\n"
           "delete from t");
    EXPECT_EQ("Running statement 2 of 3", cancel.m_said);
    EXPECT_EQ("1 rows effected.\nCancelled: statement 2 of 3 was interrupted and rolled back; the ones after it did "
              "not run.",
              g_messagesText->GetValue());
    const FileRows rows = ReadFileRows(path, "select a from t where rowid <= 2 order by rowid");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("x", rows[0][0].value_or("NULL"));
    EXPECT_EQ("quick", rows[1][0].value_or("NULL"));
    EXPECT_EQ("30", ReadFileRows(path, "select count(*) from t")[0][0].value_or("NULL"));
}
