/*
 * Maps a slot number to one colour of a live control, for reading and for writing. Both functions
 * go straight through the global control pointers, so the grids and the editor have to exist
 * before either is called.
 */
#include "app/colour_slots.h"

#include "app/globals.h"
#include "grid/data_grid.h"
#include "schema/detail_pages.h"
#include "sql/sql_editor.h"

wxColour GetSlotColour(int slot)
{
    switch (slot) {
    // Only the data grid is asked, since SetSlotColour gives the same colour to all four grids.
    case 1: return g_dataGrid->GetBorderColour();
    case 2: return g_dataGrid->GetBorderTextColour();
    case 3: return g_sqlEditor->GetKeywordsColour();
    case 4: return g_sqlEditor->GetNumbersColour();
    case 5: return g_sqlEditor->GetStringsColour();
    case 6: return g_sqlEditor->GetPunctuationColour();
    default: return g_sqlEditor->GetNamesColour();
    }
}

void SetSlotColour(int slot, const wxColour& colour)
{
    if (slot <= 2) {
        dbGrid* const grids[] = {g_dataGrid, g_fieldsGrid, g_indexesGrid, g_triggersGrid};
        for (dbGrid* grid : grids) {
            if (slot == 1)
                grid->SetBorderColour(colour);
            else
                grid->SetBorderTextColour(colour);
        }
        return;
    }
    // Slot 7 has no case of its own and is handled by default, as in GetSlotColour.
    switch (slot) {
    case 3: g_sqlEditor->SetKeywordsColour(colour); break;
    case 4: g_sqlEditor->SetNumbersColour(colour); break;
    case 5: g_sqlEditor->SetStringsColour(colour); break;
    case 6: g_sqlEditor->SetPunctuationColour(colour); break;
    default: g_sqlEditor->SetNamesColour(colour); break;
    }
}
