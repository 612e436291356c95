/*
 * Finds the area holding the keyboard focus by climbing the window parents, takes its neighbour's
 * index with wrap-around, and focuses that window. A notebook is first swapped for the control on
 * its shown page, which may be missing, in which case the focus stays put.
 */
#include "app/pane_focus.h"

#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include "app/globals.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

// The control of a notebook's page shown: each page is a panel holding one, or
// a grid with the lines around it.
wxWindow* ShownPageControl(wxNotebook* book)
{
    wxWindow* page = book->GetCurrentPage();
    if (!page || page->GetChildren().empty())
        return page;
    // A grid is preferred to the first child, which may be one of the lines around it.
    for (wxWindow* child : page->GetChildren())
        if (dynamic_cast<wxGrid*>(child))
            return child;
    return page->GetChildren().front();
}

bool Holds(wxWindow* area, wxWindow* window)
{
    for (; window; window = window->GetParent())
        if (window == area)
            return true;
    return false;
}

} // namespace

void ShowPage(wxNotebook* book, int page)
{
    if (book->GetSelection() != page)
        book->SetSelection(page);
}

int NextPaneIndex(int current, int count, bool forward)
{
    if (count <= 0)
        return -1;
    if (current < 0)
        return forward ? 0 : count - 1;
    // Going back adds count - 1 instead of subtracting 1, so the dividend is never negative: from
    // 0 of 4, (0 + 3) % 4 gives 3.
    return (current + (forward ? 1 : count - 1)) % count;
}

void MovePaneFocus(bool forward)
{
    wxWindow* const areas[] = {g_tablesList, g_detailBook, g_sqlEditor, g_outputBook};
    const int count = WXSIZEOF(areas);
    wxWindow* focus = wxWindow::FindFocus();
    // Stays -1 when the focus is elsewhere or nowhere; NextPaneIndex then starts at an end.
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (Holds(areas[i], focus))
            current = i;
    wxWindow* next = areas[NextPaneIndex(current, count, forward)];
    if (next == g_detailBook || next == g_outputBook)
        next = ShownPageControl(static_cast<wxNotebook*>(next));
    if (next)
        next->SetFocus();
}
