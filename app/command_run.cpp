/*
 * Counts the commands now running, nested ones included, in s_running. The first dbCommandRun
 * disables Execute and, with a database open, watches the connection with a progress display. Its
 * destructor undoes both, then notes which command ended and when. MayStartCommand reads the count
 * and that note to refuse a command.
 */
#include "app/command_run.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "app/globals.h"
#include "app/ids.h"
#include "app/progress_display.h"

namespace {

int s_running = 0;
dbCommand s_lastCommand = dbCommand::Other;
std::chrono::steady_clock::time_point s_lastEnded;

std::chrono::milliseconds DoubleClickTime()
{
    const int milliseconds = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    // A metric the system does not know comes back as -1, so 500 ms stands in.
    return std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 500);
}

void EnableExecute(bool enable)
{
    if (g_executeButton)
        g_executeButton->Enable(enable);
    if (g_fileMenu)
        for (int id : {ID_EXECUTE, ID_EXECUTE_STATEMENT})
            g_fileMenu->Enable(id, enable);
}

} // namespace

dbCommandRun::dbCommandRun(dbCommand command, bool dropQueued)
    : m_command(command), m_dropQueued(dropQueued), m_busy(new wxBusyCursor)
{
    // Tests the count before raising it: a nested run counts too, but leaves Execute and the
    // display to the outer one.
    if (s_running++ > 0)
        return;
    EnableExecute(false);
    if (g_dbOpen && g_dbPath) {
        const wxString saving = "Saving " + g_dbPath->GetFullName();
        m_saving.reset(new dbProgressDisplay(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, saving, saving, false));
        m_saving->Watch(g_connection);
    }
}

dbCommandRun::~dbCommandRun()
{
    m_saving.reset();
    // Needs the count still at 1, so that handlers run by this yield find a command running.
    if (s_running == 1 && m_dropQueued && wxTheApp)
        wxTheApp->Yield(true);
    if (--s_running > 0)
        return;
    EnableExecute(g_dbOpen);
    s_lastCommand = m_command;
    s_lastEnded = std::chrono::steady_clock::now();
}

bool IsCommandRunning()
{
    return s_running > 0;
}

bool MayStartCommand(dbCommand command, const wxEvent* cause)
{
    if (IsCommandRunning())
        return false;
    // An event no control sent (one the program makes itself) is no click of the user's.
    return !cause || !cause->GetEventObject() || command == dbCommand::Other || command != s_lastCommand
        || !WithinDoubleClickTime(s_lastEnded);
}

bool WithinDoubleClickTime(std::chrono::steady_clock::time_point then)
{
    return std::chrono::steady_clock::now() - then < DoubleClickTime();
}

