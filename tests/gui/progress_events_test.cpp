// Cancel in the progress dialog of a long Execute run, clicked as the user clicks it, on
// a version-2 file served by its pages: while the work can stop it stops and leaves the
// file as it was; from the moment it cannot, Cancel is greyed and the dialog says so.
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/frame.h"
#include "app/globals.h"
#include "bench/v2_big_file.h"
#include "gui/support/gui_test.h"
#include "sql/sql_editor.h"
#include "unit/v2_save_check.h"

namespace {

// Clicks Cancel of a progress dialog with the mouse once it says what clickWhen
// starts, and keeps what each dialog said with whether Cancel could be clicked.
class ClickCancel : public wxEventFilter {
public:
    explicit ClickCancel(const wxString& clickWhen) : m_clickWhen(clickWhen) { wxEvtHandler::AddFilter(this); }
    ~ClickCancel() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        // The events of the dialog and of the controls in it.
        wxWindow* window = wxDynamicCast(event.GetEventObject(), wxWindow);
        auto* dialog = window ? wxDynamicCast(wxGetTopLevelParent(window), wxGenericProgressDialog) : nullptr;
        wxWindow* cancel = dialog && dialog->IsShown() ? dialog->FindWindow(wxID_CANCEL) : nullptr;
        if (!cancel)
            return Event_Skip;
        const wxString said = dialog->GetMessage() + (cancel->IsEnabled() ? "" : " [Cancel greyed]");
        if (m_said.empty() || m_said.back() != said)
            m_said.push_back(said);
        if (m_clicked || !dialog->GetMessage().StartsWith(m_clickWhen))
            return Event_Skip;
        // Only once it has the focus does a click reach it. The work waits for the events
        // filtered here, so on a busy machine it is held back until the window manager
        // has given the dialog the focus.
        if (!dialog->IsActive()) {
            wxMilliSleep(20);
            return Event_Skip;
        }
        m_clicked = true;
        wxUIActionSimulator mouse;
        mouse.MouseMove(cancel->ClientToScreen(Middle(cancel)));
        mouse.MouseClick();
        return Event_Skip;
    }

    std::vector<wxString> m_said;
    bool m_clicked = false;

private:
    wxString m_clickWhen;
};

class ProgressEvents : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Large enough for its index to take well over the half second before progress shows.
        m_path = m_dir.File("people.db");
        bigfile::MakeFile(m_path, 1000000);
        ASSERT_TRUE(m_frame->OpenDatabase(m_path));
        m_before = ReadFile(m_path);
        m_frame->Raise();
        WaitUntil([this] { return m_frame->IsActive(); });
        g_sqlEditor->ReplaceText("create index idx_t on people(name)");
    }

    bool HasIndex() const
    {
        std::string problems;
        for (const v2::MasterRow& row : v2test::ReadStoredFile(m_path, problems).master)
            if (row.name == "idx_t")
                return problems.empty();
        return false;
    }

    std::string m_path;
    std::string m_before;
};

} // namespace

TEST_F(ProgressEvents, CancelWhileTheIndexIsBuiltLeavesTheFileAsItWas)
{
    ClickCancel cancel("Building index idx_t");
    ClickAt(g_executeButton, Middle(g_executeButton));
    Pause(300);
    EXPECT_TRUE(cancel.m_clicked);
    EXPECT_EQ("Cancelled: statement 1 of 1 was interrupted and rolled back.", g_messagesText->GetValue());
    EXPECT_TRUE(m_before == ReadFile(m_path)) << "the file changed";
}

TEST_F(ProgressEvents, WhileTheFileIsWrittenCancelIsGreyedAndTheDialogSaysSo)
{
    ClickCancel cancel("Writing index idx_t");
    ClickAt(g_executeButton, Middle(g_executeButton));
    Pause(300);
    ASSERT_TRUE(cancel.m_clicked) << (cancel.m_said.empty() ? wxString("no dialog") : cancel.m_said.back());
    EXPECT_EQ("Writing index idx_t: cannot be cancelled now [Cancel greyed]", cancel.m_said.back());
    // The click came to nothing, and the result says what was made.
    EXPECT_EQ("Index 'idx_t' created.", g_messagesText->GetValue());
    EXPECT_TRUE(HasIndex());
}
