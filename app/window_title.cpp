/*
 * Adds each state as its own bracketed suffix in a fixed order, as in "Tabulon : a.db (read-only)
 * (transaction open)"; rescue replaces the plain read-only mark.
 */
#include "app/window_title.h"

wxString WindowTitle(const wxString& fileName, const wxString& encoding, bool readOnly, bool inTransaction,
                     bool rescued)
{
    wxString title = "Tabulon : " + fileName;
    if (!encoding.empty())
        title += " (" + encoding + ")";
    if (rescued)
        title += " (rescue, read-only)";
    else if (readOnly)
        title += " (read-only)";
    if (inTransaction)
        title += " (transaction open)";
    return title;
}
