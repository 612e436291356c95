// Help > Preferences: the row limit and the seven colours.
#pragma once

#include <wx/colourdata.h>
#include <wx/dialog.h>

#include "app/settings_rules.h"

class wxButton;
class wxTextCtrl;

class dbPrefsDialog : public wxDialog {
public:
    explicit dbPrefsDialog(wxWindow* parent);

    // OK applies the row limit and the colours, a colour button runs the chooser
    // for its slot, Cancel closes without applying anything.
    void OnButton(wxCommandEvent& event);
    // Hands the working colours to the grids and the editor.
    void ApplyPreferences();
    // The colour the user picks, starting from colour; colour itself when the
    // chooser is cancelled.
    wxColour ChooseColour(const wxColour& colour);

private:
    // Working copies and buttons of slots 1 to 7, slot n at index n - 1.
    wxColour m_colours[kColourSlotCount];
    wxButton* m_colourButtons[kColourSlotCount];
    wxButton* m_okButton;
    wxTextCtrl* m_maxRowsText;

    wxDECLARE_EVENT_TABLE();
};

// What the chooser starts with: its full form, colour, and a ramp of sixteen
// greys from black as the custom colours.
wxColourData MakeChooserData(const wxColour& colour);
