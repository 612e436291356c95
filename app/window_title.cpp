#include "app/window_title.h"

wxString WindowTitle(const wxString& fileName, bool readOnly, bool inTransaction)
{
    wxString title = "Tabulon : " + fileName;
    if (readOnly)
        title += " (read-only)";
    if (inTransaction)
        title += " (transaction open)";
    return title;
}
