/*
 * Appends markers to the file name: rescued outranks readOnly, so at most one of those shows,
 * before any transaction marker.
 */
#include "app/window_title.h"

wxString WindowTitle(const wxString& fileName, bool readOnly, bool inTransaction, bool rescued)
{
    wxString title = "Tabulon : " + fileName;
    if (rescued)
        title += " (rescue, read-only)";
    else if (readOnly)
        title += " (read-only)";
    if (inTransaction)
        title += " (transaction open)";
    return title;
}
