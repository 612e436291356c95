#include "app/command_run.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/globals.h"
#include "app/ids.h"

namespace {

int s_running = 0;

void EnableExecute(bool enable)
{
    if (g_executeButton)
        g_executeButton->Enable(enable);
    if (g_fileMenu)
        g_fileMenu->Enable(ID_EXECUTE, enable);
}

} // namespace

dbCommandRun::dbCommandRun(bool dropQueued) : m_dropQueued(dropQueued), m_busy(new wxBusyCursor)
{
    if (s_running++ == 0)
        EnableExecute(false);
}

dbCommandRun::~dbCommandRun()
{
    if (s_running == 1 && m_dropQueued && wxTheApp)
        wxTheApp->Yield(true);
    if (--s_running == 0)
        EnableExecute(g_dbOpen);
}

bool IsCommandRunning()
{
    return s_running > 0;
}
