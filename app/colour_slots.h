// The seven colour slots as the controls that use them hold them.
#pragma once

#include <wx/colour.h>

// Slots 1 and 2 as the data grid holds them, slots 3 to 7 as the editor does.
wxColour GetSlotColour(int slot);

// Slot 1 or 2 goes to the four grids (used at their next load), slots 3 to 7 to
// the editor (which recolours its text at once).
void SetSlotColour(int slot, const wxColour& colour);
