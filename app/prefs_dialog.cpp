/*
 * Edits copies of the colours and the row limit in a modal dialog and carries them to the rest of
 * the program only on OK. The constructor copies the current slot colours, measures the labels to
 * place the controls, and makes a button for each slot. OnButton then tells the buttons apart by
 * the object that sent the event. A colour button changes just the working copy and its own
 * background, so Cancel has nothing to undo.
 */
#include "app/prefs_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/colour_slots.h"
#include "app/frame.h"
#include "app/globals.h"
#include "schema/tables_list.h"

// Catches the clicks of every button in the dialog, OK and Cancel included, so OnButton must skip
// the events whose standard handling is still needed.
wxBEGIN_EVENT_TABLE(dbPrefsDialog, wxDialog)
    EVT_BUTTON(wxID_ANY, dbPrefsDialog::OnButton)
wxEND_EVENT_TABLE()

namespace {

struct ColourRow {
    const char* m_label;
    wxWindowID m_id;
    // Counted from 1, so it is used less one as an array index. The row number cannot stand in for
    // it: row 2 is slot 4.
    int m_slot;
};

// Top to bottom; the numbers row comes before the keywords row.
const ColourRow kColourRows[kColourSlotCount] = {
    {"Grid Border:", 18, 1},     {"Grid Border Text:", 19, 2}, {"Editor Numbers:", 20, 4},
    {"Editor Keywords:", 21, 3}, {"Editor Strings:", 22, 5},   {"Editor Punctuation:", 23, 6},
    {"Editor Names:", 24, 7},
};
const int kFirstRowY = 20;
const int kRowStep = 25;
const int kLabelX = 10;
const int kControlX = 110;
const int kPanelWidth = 200;
const int kPanelHeight = 250;
// Controls sit 4 pixels above their labels.
const int kControlRise = 4;
const int kGap = 4;

int RowY(int row)
{
    // The colours take rows 0 to 6, at y 20 to 170; Max Rows follows in row 7 at 195, still inside
    // the panel's height of 250.
    return kFirstRowY + kRowStep * row;
}

} // namespace

dbPrefsDialog::dbPrefsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU)
{
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        m_colours[slot - 1] = GetSlotColour(slot);

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(kPanelWidth, kPanelHeight), wxTAB_TRAVERSAL);
    topSizer->Add(panel, 0, wxALL, 10);

    // The controls' column moves right, and the panel widens, only where this
    // font would put a label or the Max Rows field under or past its neighbour.
    int controlX = kControlX;
    for (int row = 0; row <= kColourSlotCount; ++row) {
        const wxString label = row < kColourSlotCount ? wxString(kColourRows[row].m_label) : wxString("Max Rows:");
        wxStaticText* text = new wxStaticText(panel, wxID_ANY, label, wxPoint(kLabelX, RowY(row)));
        // GetRight is the label's last pixel, hence the + 1. A label 120 wide at x 10 ends at 129,
        // so the controls move from 110 to 134.
        controlX = std::max(controlX, text->GetRect().GetRight() + 1 + kGap);
    }
    for (int row = 0; row < kColourSlotCount; ++row) {
        const ColourRow& colourRow = kColourRows[row];
        wxButton* button = new wxButton(panel, colourRow.m_id, "", wxPoint(controlX, RowY(row) - kControlRise),
                                        wxSize(20, 20));
        button->SetBackgroundColour(m_colours[colourRow.m_slot - 1]);
        // Stored by slot, not by row, so that one index in OnButton serves both the button and its
        // colour.
        m_colourButtons[colourRow.m_slot - 1] = button;
    }
    m_maxRowsText = new wxTextCtrl(panel, wxID_ANY, wxString::Format("%d", g_maxRows),
                                   wxPoint(controlX, RowY(kColourSlotCount) - kControlRise), wxDefaultSize, 0,
                                   wxTextValidator(wxFILTER_NUMERIC));
    const int width = std::max(kPanelWidth, m_maxRowsText->GetRect().GetRight() + 1 + kGap);
    // The sizer lays the panel out by its minimum size, so setting the size alone would not widen
    // the dialog.
    panel->SetMinSize(wxSize(width, kPanelHeight));
    panel->SetSize(wxSize(width, kPanelHeight));

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_okButton = new wxButton(this, wxID_OK, "OK");
    // Enter in the Max Rows field confirms the dialog.
    m_okButton->SetDefault();
    buttonRow->Add(m_okButton, 0, wxALL, 10);
    buttonRow->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 10);
    topSizer->Add(buttonRow, 0, wxALIGN_CENTER);

    SetSizer(topSizer);
    topSizer->SetSizeHints(this);
}

void dbPrefsDialog::OnButton(wxCommandEvent& event)
{
    const wxObject* sender = event.GetEventObject();
    if (sender == m_okButton) {
        const wxString text = m_maxRowsText->GetValue();
        g_maxRowsText->SetValue(text);
        // An empty field gives 0, and a number too large for an int is held to the int range.
        g_maxRows = LeadingNumber(text);
        ApplyPreferences();
        // Comes after the limit and the colours are set, so that the refresh runs with the new
        // values.
        RefreshAllPages(g_tableName);
        event.Skip();  // the standard handling ends the dialog with OK
        return;
    }
    for (int i = 0; i < kColourSlotCount; ++i) {
        if (sender == m_colourButtons[i]) {
            // A cancelled chooser returns the colour passed in, so the copy and the button then
            // stay as they were.
            m_colours[i] = ChooseColour(m_colours[i]);
            m_colourButtons[i]->SetBackgroundColour(m_colours[i]);
            return;
        }
    }
    event.Skip();  // Cancel: closed by the standard handling, nothing applied
}

void dbPrefsDialog::ApplyPreferences()
{
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        SetSlotColour(slot, m_colours[slot - 1]);
}

wxColour dbPrefsDialog::ChooseColour(const wxColour& colour)
{
    wxColourData data = MakeChooserData(colour);
    wxColourDialog chooser(this, &data);
    chooser.SetTitle("Choose the background colour");
    if (chooser.ShowModal() != wxID_OK)
        return colour;
    return chooser.GetColourData().GetColour();
}

wxColourData MakeChooserData(const wxColour& colour)
{
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(colour);
    // The greys run from 0 in steps of 16 to 240, so pure white is not among them.
    for (int i = 0; i < wxColourData::NUM_CUSTOM; ++i)
        data.SetCustomColour(i, wxColour(16 * i, 16 * i, 16 * i));
    return data;
}

void dbFrame::OnPreferences(wxCommandEvent&)
{
    dbPrefsDialog dialog(this);
    // The result is not needed: OnButton has already applied everything if OK was pressed.
    dialog.ShowModal();
}
