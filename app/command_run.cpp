#include "app/command_run.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/globals.h"
#include "app/ids.h"
#include "app/progress_display.h"

namespace {

int s_running = 0;

void EnableExecute(bool enable)
{
    if (g_executeButton)
        g_executeButton->Enable(enable);
    if (g_fileMenu)
        for (int id : {ID_EXECUTE, ID_EXECUTE_STATEMENT})
            g_fileMenu->Enable(id, enable);
}

} // namespace

dbCommandRun::dbCommandRun(bool dropQueued) : m_dropQueued(dropQueued), m_busy(new wxBusyCursor)
{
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
    if (s_running == 1 && m_dropQueued && wxTheApp)
        wxTheApp->Yield(true);
    if (--s_running == 0)
        EnableExecute(g_dbOpen);
}

bool IsCommandRunning()
{
    return s_running > 0;
}
