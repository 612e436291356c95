/*
 * Turns typing into filter changes: each text event restarts a one-shot timer, and its expiry,
 * Enter or Esc hands the whole text to g_dataGrid.
 */
#include "grid/filter_line.h"

#include "app/globals.h"
#include "grid/data_grid.h"

namespace {

// How long typing must pause before the filter is applied.
const int kPauseMilliseconds = 400;

} // namespace

wxBEGIN_EVENT_TABLE(dbFilterLine, wxTextCtrl)
    EVT_TEXT(wxID_ANY, dbFilterLine::OnText)
    EVT_TEXT_ENTER(wxID_ANY, dbFilterLine::OnEnter)
    EVT_KEY_DOWN(dbFilterLine::OnKeyDown)
    EVT_TIMER(wxID_ANY, dbFilterLine::OnPause)
wxEND_EVENT_TABLE()

dbFilterLine::dbFilterLine(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER), m_pause(this)
{
    SetHint("Filter: text, column: text, column > 10");
    SetToolTip("Keeps the rows where any column contains the text; \"column: text\" looks in one column, "
               "\"column > 10\" compares (= != < <= > >=). Enter applies at once, Esc clears.");
}

void dbFilterLine::Reset()
{
    // A pause still running would apply the emptied line to the table shown next.
    m_pause.Stop();
    // ChangeValue sends no text event, unlike SetValue, so OnText does not start the timer again.
    ChangeValue("");
}

void dbFilterLine::Apply()
{
    // Enter during the pause would otherwise apply the same text twice.
    m_pause.Stop();
    g_dataGrid->SetFilter(GetValue());
}

void dbFilterLine::OnText(wxCommandEvent&)
{
    m_pause.StartOnce(kPauseMilliseconds);
}

void dbFilterLine::OnEnter(wxCommandEvent&)
{
    Apply();
}

void dbFilterLine::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        ChangeValue("");
        Apply();
        return;
    }
    event.Skip();
}

void dbFilterLine::OnPause(wxTimerEvent&)
{
    Apply();
}
