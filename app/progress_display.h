// The progress of long work in a dialog over the window: what the work does, a gauge
// (moving to and fro while the total is unknown) and, where the work may stop, Cancel.
// While a part of the work cannot stop (a file being written), Cancel is greyed and the
// dialog says so: "Writing index idx_t: cannot be cancelled now".
// It shows once the work has gone on for half a second and is brought up to date at
// most every 50 ms (dbProgressPace); while it shows, the window repaints but takes no
// input, so that nothing else runs on the database meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <wx/string.h>

#include "app/progress_pace.h"
#include "db/v2/store/store.h"

class dbConnection;
class wxGenericProgressDialog;
class wxWindow;

class dbProgressDisplay {
public:
    // The work starts now. what: what it does until a report says otherwise.
    dbProgressDisplay(wxWindow* parent, const wxString& title, const wxString& what, bool stoppable);
    ~dbProgressDisplay();
    dbProgressDisplay(const dbProgressDisplay&) = delete;
    dbProgressDisplay& operator=(const dbProgressDisplay&) = delete;

    // The connection's reports come here (replacing whatever it reported to before)
    // until the display goes; then the connection reports to none.
    void Watch(dbConnection* connection);

    // A report (see db/v2/store/progress.h); an empty what leaves the text and the
    // gauge as they are. A report of work that cannot stop (total kCannotStop) greys
    // Cancel at once, until a report of other work. False once Cancel was pressed.
    // Reports from another thread are about other work: they show nothing.
    bool Report(const std::string& what, uint64_t done, uint64_t total);
    v2::ProgressReport Reporter();

    // From now on the work cannot stop, doing what doing says: Cancel is greyed and
    // the dialog says so at once. Reports after it change neither.
    void EndStopping(const wxString& doing);

    bool WasCancelled() const { return m_cancelled; }
    bool IsShown() const { return m_dialog != nullptr; }

private:
    void BringUpToDate();
    // The part of the work from now on cannot stop (until stoppable work is reported).
    void CannotStopNow(const wxString& doing);
    // Cancel and the close button as the work now allows.
    void EnableCancel();

    wxWindow* m_parent;
    wxString m_title;
    wxString m_what;
    uint64_t m_done = 0;
    uint64_t m_total = 0;
    bool m_stoppable;
    bool m_stopsNow = true;  // the part of the work going on now may stop
    bool m_ended = false;    // EndStopping was called
    bool m_cancelled = false;
    std::chrono::steady_clock::time_point m_start;
    dbProgressPace m_pace;
    std::unique_ptr<wxGenericProgressDialog> m_dialog;
    dbConnection* m_watched = nullptr;
};
