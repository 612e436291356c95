/*
 * Runs one open under a cancellable progress display and turns the result into one of three
 * outcomes, with the text for a cancelled one.
 */
#include "app/database_open.h"

#include <wx/filename.h>

#include "app/progress_display.h"
#include "db/connection.h"

dbOpenOutcome OpenShowingProgress(dbConnection& connection, const wxString& path, bool rescue, wxWindow* parent)
{
    const wxString opening = "Opening " + wxFileName(path).GetFullName();
    dbProgressDisplay progress(parent, opening, opening, true);
    progress.Watch(&connection);
    if (connection.Open(path, false, rescue))
        return dbOpenOutcome::Opened;
    // Cancel counts only if Open returned false; an open that finished despite it is Opened.
    return progress.WasCancelled() ? dbOpenOutcome::Cancelled : dbOpenOutcome::Failed;
}

wxString OpenCancelledMessage(const wxString& path, const wxString& stillOpen)
{
    return "Cancelled: " + wxFileName(path).GetFullName() + " was not opened; "
        + (stillOpen.empty() ? wxString("no database is open.") : stillOpen + " stays open.");
}
