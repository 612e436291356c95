// The filter line above the Data page's grid: what is typed there is applied after
// a short pause, or at once with Enter; Esc clears it.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

class dbFilterLine : public wxTextCtrl {
public:
    dbFilterLine(wxWindow* parent, wxWindowID id);

    // Empties the line without applying anything (another table is shown).
    void Reset();

    void OnText(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnPause(wxTimerEvent& event);

private:
    void Apply();

    wxTimer m_pause;

    wxDECLARE_EVENT_TABLE();
};
