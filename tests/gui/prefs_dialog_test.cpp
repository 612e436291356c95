/*
 * Opens the Preferences dialog through its menu command and checks what it shows and what OK,
 * Enter and Cancel leave behind in the grids, the SQL editor and the row limit. SetUp gives each
 * colour slot a colour of its own, and the tests later compare buttons and slots with those same
 * colours. RunDialog runs a test's steps while the dialog is up; the steps must close it, and the
 * checks of applied settings come after it returns. The colour choosers open from within those
 * steps, one modal dialog inside another.
 */
#include <algorithm>
#include <functional>
#include <vector>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/colour_slots.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "app/prefs_dialog.h"
#include "gui/support/gui_test.h"
#include "grid/data_grid.h"
#include "schema/detail_pages.h"
#include "sql/sql_editor.h"

namespace {

// The colour buttons' ids, top to bottom, and the slot each one edits.
const struct {
    int id;
    // Not simply counting up: buttons 20 and 21 edit slots 4 and 3, so the order on screen differs
    // from the slot order.
    int slot;
} kButtons[] = {{18, 1}, {19, 2}, {20, 4}, {21, 3}, {22, 5}, {23, 6}, {24, 7}};

// Searches the whole tree below parent, depth first, with each match ahead of its own descendants.
// The order is that of the child lists, not of the screen, and subclasses of T match too.
template <class T>
std::vector<T*> Descendants(wxWindow* parent)
{
    std::vector<T*> found;
    for (wxWindow* child : parent->GetChildren()) {
        if (T* match = dynamic_cast<T*>(child))
            found.push_back(match);
        for (T* deeper : Descendants<T>(child))
            found.push_back(deeper);
    }
    return found;
}

// Finds the field by its type, as the only text control in the dialog. Adding a second one makes
// this return null and breaks the tests that use it.
wxTextCtrl* MaxRowsField(wxDialog* dialog)
{
    std::vector<wxTextCtrl*> fields = Descendants<wxTextCtrl>(dialog);
    return fields.size() == 1 ? fields[0] : nullptr;
}

// Hands the click straight to the button's handlers, without mouse or focus. It runs at once, so a
// click that opens a modal dialog returns only after that dialog has ended.
void Click(wxWindow* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Distinct colours for every slot, so that a colour in the wrong slot shows.
wxColour SlotTestColour(int slot)
{
    // Slot 3 gives (60, 195, 21). The parts stay within 0 to 255 up to slot 12.
    return wxColour(20 * slot, 255 - 20 * slot, 7 * slot);
}

class Preferences : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Must come before the dialog opens, because its buttons are expected to start with these
        // colours.
        for (int slot = 1; slot <= kColourSlotCount; ++slot)
            SetSlotColour(slot, SlotTestColour(slot));
    }

    // Opens the dialog from the menu as the user does; act runs once it shows and
    // must end it.
    void RunDialog(std::function<void(dbPrefsDialog*)> act)
    {
        bool acted = false;
        // Registered before the command is sent: the menu event is not done until the dialog has
        // closed, so nothing after it could act on the dialog.
        WhenShown<dbPrefsDialog>(m_dialogs, [&](dbPrefsDialog* dialog) {
            acted = true;
            act(dialog);
        });
        wxCommandEvent command(wxEVT_MENU, ID_PREFERENCES);
        m_frame->GetEventHandler()->ProcessEvent(command);
        EXPECT_TRUE(acted);
        // No dialog may stay open, or it would get in the way of the next run.
        EXPECT_EQ(nullptr, m_dialogs.Find<wxDialog>());
    }

    // Clicks a colour button and cancels the chooser it opens, reporting what the
    // chooser was given.
    void CancelChooser(dbPrefsDialog* dialog, int id, wxColourData& seen, wxString& title)
    {
        // Set up before the click for the same reason as in RunDialog. The data and title are
        // copied out while the chooser still exists; if none opens, seen and title stay as the
        // caller passed them.
        WhenShown<wxColourDialog>(m_dialogs, [&](wxColourDialog* chooser) {
            seen = chooser->GetColourData();
            title = chooser->GetTitle();
            chooser->EndModal(wxID_CANCEL);
        });
        Click(dialog->FindWindow(id));
    }

    ModalDialogs m_dialogs;
};

} // namespace

TEST_F(Preferences, ShowsItsRowsInOrder)
{
    RunDialog([](dbPrefsDialog* dialog) {
        EXPECT_EQ("Preferences", dialog->GetTitle());
        std::vector<wxStaticText*> labels = Descendants<wxStaticText>(dialog);
        // Puts the labels in screen order, top to bottom, so that index i below is the dialog's
        // row.
        std::sort(labels.begin(), labels.end(),
                  [](wxWindow* a, wxWindow* b) { return a->GetPosition().y < b->GetPosition().y; });
        const char* expected[] = {"Grid Border:",    "Grid Border Text:",   "Editor Numbers:", "Editor Keywords:",
                                  "Editor Strings:", "Editor Punctuation:", "Editor Names:",   "Max Rows:"};
        ASSERT_EQ(WXSIZEOF(expected), labels.size());
        // The controls stand 110 pixels in, or further right where a label is
        // wider than that in this font, and never cover a label.
        const int controlX = dialog->FindWindow(kButtons[0].id)->GetPosition().x;
        EXPECT_LE(110, controlX);
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(expected[i], labels[i]->GetLabel());
            // Rows are 25 pixels apart. Labels start at 20 and controls at 16, so the Max Rows
            // field in row 7 stands at 16 + 7 * 25 = 191.
            EXPECT_EQ(wxPoint(10, 20 + 25 * static_cast<int>(i)), labels[i]->GetPosition());
            EXPECT_LT(labels[i]->GetRect().GetRight(), controlX);
        }
        for (size_t i = 0; i < WXSIZEOF(kButtons); ++i) {
            wxWindow* button = dialog->FindWindow(kButtons[i].id);
            ASSERT_NE(nullptr, button);
            EXPECT_EQ(wxPoint(controlX, 16 + 25 * static_cast<int>(i)), button->GetPosition());
            EXPECT_EQ(SlotTestColour(kButtons[i].slot), button->GetBackgroundColour()) << kButtons[i].id;
        }
        wxTextCtrl* field = MaxRowsField(dialog);
        ASSERT_NE(nullptr, field);
        EXPECT_EQ("100", field->GetValue());
        EXPECT_EQ(wxPoint(controlX, 191), field->GetPosition());
        EXPECT_LE(field->GetRect().GetRight(), field->GetParent()->GetClientSize().x);
        EXPECT_EQ(250, field->GetParent()->GetSize().y);
        Click(dialog->FindWindow(wxID_CANCEL));
    });
}

TEST_F(Preferences, OkAppliesTheRowLimitAndTheColours)
{
    // Grids that disagree all take the colours the dialog started from.
    g_triggersGrid->SetBorderColour(*wxWHITE);
    g_fieldsGrid->SetBorderTextColour(*wxWHITE);
    const struct {
        const char* text;
        int maxRows;
    } cases[] = {{"", 0}, {"250", 250}};
    // An empty field must give a limit of 0 and stay empty in the main window's field. The second
    // pass starts from what the first one applied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RunDialog([&](dbPrefsDialog* dialog) {
            MaxRowsField(dialog)->SetValue(c.text);
            // Changed behind the dialog's back: OK puts back what the dialog holds.
            g_sqlEditor->SetStringsColour(*wxWHITE);
            Click(dialog->FindWindow(wxID_OK));
        });
        EXPECT_EQ(c.maxRows, g_maxRows);
        EXPECT_EQ(c.text, g_maxRowsText->GetValue());
        for (int slot = 1; slot <= kColourSlotCount; ++slot)
            EXPECT_EQ(SlotTestColour(slot), GetSlotColour(slot)) << slot;
        const dbGrid* grids[] = {g_dataGrid, g_fieldsGrid, g_indexesGrid, g_triggersGrid};
        // Slots 1 and 2 are shared by all four grids, so each grid is asked directly; a slot's
        // single colour would not show one that was missed.
        for (const dbGrid* grid : grids) {
            EXPECT_EQ(SlotTestColour(1), grid->GetBorderColour());
            EXPECT_EQ(SlotTestColour(2), grid->GetBorderTextColour());
        }
    }
}

// OK is the default: Enter in the Max Rows field applies what was typed.
TEST_F(Preferences, EnterInMaxRowsIsOk)
{
    // Uses real keys, because the test is about where Enter goes. Ctrl+A makes the typing replace
    // the old number, and nothing else closes the dialog.
    RunDialog([&](dbPrefsDialog* dialog) {
        wxTextCtrl* field = MaxRowsField(dialog);
        ClickAt(field, Middle(field));
        PressKey('A', wxMOD_CONTROL);
        TypeText("321");
        PressKey(WXK_RETURN);
    });
    EXPECT_EQ(321, g_maxRows);
}

TEST_F(Preferences, CancelAppliesNothing)
{
    // Changes only the text in the main window, so the limit in force is still 100. Cancel must
    // neither apply the 55 nor overwrite it.
    g_maxRowsText->SetValue("55");
    RunDialog([](dbPrefsDialog* dialog) {
        MaxRowsField(dialog)->SetValue("7");
        g_sqlEditor->SetStringsColour(*wxWHITE);
        Click(dialog->FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(100, g_maxRows);
    EXPECT_EQ("55", g_maxRowsText->GetValue());
    // White stays because Cancel writes no colours, whereas OK would have put back the one the
    // dialog holds.
    EXPECT_EQ(*wxWHITE, g_sqlEditor->GetStringsColour());
    EXPECT_EQ(SlotTestColour(4), g_sqlEditor->GetNumbersColour());
}

TEST_F(Preferences, ACancelledChooserKeepsTheSlotColour)
{
    RunDialog([this](dbPrefsDialog* dialog) {
        for (const auto& button : kButtons) {
            SCOPED_TRACE(button.id);
            wxColourData seen;
            wxString title;
            CancelChooser(dialog, button.id, seen, title);
            EXPECT_EQ("Choose the background colour", title);
            EXPECT_EQ(SlotTestColour(button.slot), seen.GetColour());
            EXPECT_TRUE(seen.GetChooseFull());
            // The custom colours offered are a ramp of greys in steps of 16, from black at 0 to
            // 240 at index 15.
            for (int i = 0; i < wxColourData::NUM_CUSTOM; ++i)
                EXPECT_EQ(wxColour(16 * i, 16 * i, 16 * i), seen.GetCustomColour(i)) << i;
            EXPECT_EQ(SlotTestColour(button.slot), dialog->FindWindow(button.id)->GetBackgroundColour());
        }
        // OK writes the colours the dialog holds to the slots, so a colour wrongly taken from a
        // cancelled chooser would show in the check below.
        Click(dialog->FindWindow(wxID_OK));
    });
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        EXPECT_EQ(SlotTestColour(slot), GetSlotColour(slot)) << slot;
}
