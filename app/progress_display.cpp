/*
 * Turns progress reports into a dialog that is made only when first due, and passes a press of
 * Cancel back as the result of Report. Report stores the text and the counts; when m_pace allows,
 * BringUpToDate shows them and asks the dialog whether to go on. A part that cannot stop bypasses
 * the pace if the dialog is up. Once set, m_cancelled is never cleared.
 */
#include "app/progress_display.h"

#include <algorithm>
#include <wx/progdlg.h>
#include <wx/thread.h>

#include "db/connection.h"
#include "db/text.h"

namespace {

// Steps of the gauge: 300 of 400 done gives 750, while 400 of 400 is held to 999.
const int kGaugeRange = 1000;

} // namespace

dbProgressDisplay::dbProgressDisplay(wxWindow* parent, const wxString& title, const wxString& what, bool stoppable)
    : m_parent(parent), m_title(title), m_what(what), m_stoppable(stoppable), m_start(std::chrono::steady_clock::now())
{
}

dbProgressDisplay::~dbProgressDisplay()
{
    // The connection's callback captures this object, so it is taken back before the object goes.
    // The connection must therefore outlive the display.
    if (m_watched)
        m_watched->SetProgress(nullptr);
}

void dbProgressDisplay::Watch(dbConnection* connection)
{
    m_watched = connection;
    connection->SetProgress(Reporter());
}

v2::ProgressReport dbProgressDisplay::Reporter()
{
    return [this](const std::string& what, uint64_t done, uint64_t total) { return Report(what, done, total); };
}

bool dbProgressDisplay::Report(const std::string& what, uint64_t done, uint64_t total)
{
    if (!wxThread::IsMain())
        return true;
    if (total == v2::kCannotStop) {
        if (!m_ended)
            CannotStopNow(dbText(what));
        // True even after a press of Cancel; the next report of stoppable work returns false.
        return true;
    }
    if (!what.empty() && !m_ended) {
        if (!m_stopsNow) {
            m_stopsNow = true;
            EnableCancel();
        }
        m_what = dbText(what);
        m_done = done;
        m_total = total;
    }
    if (m_pace.IsDue(std::chrono::steady_clock::now() - m_start))
        BringUpToDate();
    return !m_cancelled;
}

void dbProgressDisplay::EndStopping(const wxString& doing)
{
    m_ended = true;
    CannotStopNow(doing);
}

void dbProgressDisplay::CannotStopNow(const wxString& doing)
{
    m_stopsNow = false;
    m_what = m_stoppable ? doing + ": cannot be cancelled now" : doing;
    m_done = 0;
    // A total of 0 makes BringUpToDate pulse the gauge instead of dividing by it.
    m_total = 0;
    // Greyed before the dialog takes its next input: a click on Cancel now would be lost.
    EnableCancel();
    if (m_dialog)
        BringUpToDate();
}

void dbProgressDisplay::EnableCancel()
{
    if (!m_dialog || !m_stoppable)
        return;
    // Closing the dialog would cancel too.
    m_dialog->EnableCloseButton(m_stopsNow);
    if (wxWindow* cancel = m_dialog->FindWindow(wxID_CANCEL))
        cancel->Enable(m_stopsNow);
}

void dbProgressDisplay::BringUpToDate()
{
    if (!m_dialog) {
        m_dialog.reset(new wxGenericProgressDialog(m_title, m_what, kGaugeRange, m_parent,
                                                   wxPD_APP_MODAL | (m_stoppable ? wxPD_CAN_ABORT : 0)));
        EnableCancel();
    }
    // The gauge never reaches its end, which would close the dialog; Update and Pulse
    // let the window repaint, and tell whether Cancel was pressed.
    const bool goOn = m_total > 0
        ? m_dialog->Update(int(std::min<uint64_t>(m_done * kGaugeRange / m_total, kGaugeRange - 1)), m_what)
        : m_dialog->Pulse(m_what);
    // A refusal to go on counts only while the work may stop.
    m_cancelled = m_cancelled || (!goOn && m_stoppable && m_stopsNow);
}
