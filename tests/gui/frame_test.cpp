/*
 * Checks the main window as it stands before a database is opened: its title, sizes, pages and
 * disabled Execute commands, how its areas share the height, and what Exit and About do. The tests
 * send menu events to the frame and read the global controls that the program's own code uses.
 */
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "sql/sql_editor.h"
#include "gui/support/gui_test.h"
#include "schema/tables_list.h"

using FirstStart = FrameTest;

TEST_F(FirstStart, ShowsTheDefaultWindow)
{
    EXPECT_EQ("Tabulon", m_frame->GetTitle());
    EXPECT_EQ(wxPoint(150, 150), m_frame->GetPosition());
    EXPECT_EQ(wxSize(750, 550), m_frame->GetSize());
    EXPECT_EQ(wxSize(750, 550), m_frame->GetMinSize());

    ASSERT_EQ(5u, g_detailBook->GetPageCount());
    const char* pages[] = {"Data", "Fields", "Indexes", "Triggers", "Schema"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(pages[i], g_detailBook->GetPageText(i));
    EXPECT_EQ(0, g_detailBook->GetSelection());
    ASSERT_EQ(2u, g_outputBook->GetPageCount());
    EXPECT_EQ("Messages", g_outputBook->GetPageText(0));
    EXPECT_EQ("History", g_outputBook->GetPageText(1));
    EXPECT_EQ(0, g_outputBook->GetSelection());

    EXPECT_EQ("100", g_maxRowsText->GetValue());
    EXPECT_EQ(0u, g_historyList->GetCount());
    EXPECT_EQ(0, g_tablesList->GetItemCount());
    EXPECT_EQ(200, g_tablesList->GetColumnWidth(0));
    // Without an open database there is nothing to run against, so the button and the menu item
    // are both disabled.
    EXPECT_FALSE(g_executeButton->IsEnabled());
    EXPECT_FALSE(g_fileMenu->IsEnabled(ID_EXECUTE));
    EXPECT_TRUE(g_splitter->IsSplit());
}

// The halves share the height, and so do the editor and the Messages notebook,
// also at the smallest size, where the Messages page still shows three lines.
TEST_F(FirstStart, TheAreasShareTheWindowsHeight)
{
    // The smallest size and a larger one show that the shares hold after resizing, not just at the
    // start.
    for (const wxSize size : {wxSize(750, 550), wxSize(1000, 900)}) {
        SCOPED_TRACE(size.y);
        m_frame->SetSize(size);
        m_frame->Layout();
        Flush();
        const wxRect upper = g_splitter->GetRect();
        const int lowerTop = upper.GetBottom() + 1;
        // The lower half runs from the splitter's bottom edge to the bottom of the Messages
        // notebook, so it takes in the editor and whatever lies between the two.
        const int lower = g_outputBook->GetRect().GetBottom() + 1 - lowerTop;
        EXPECT_NEAR(upper.height, lower - 4, 4);
        EXPECT_NEAR(g_sqlEditor->GetSize().y, g_outputBook->GetSize().y, 2);
    }
    m_frame->SetSize(wxSize(750, 550));
    m_frame->Layout();
    Flush();
    EXPECT_GE(g_messagesText->GetClientSize().y, 3 * g_messagesText->GetCharHeight());
}

TEST_F(FirstStart, ExitDestroysTheWindow)
{
    // The id is read first, because the pointer is no longer valid once the window has been
    // destroyed.
    wxWindowID id = m_frame->GetId();
    wxCommandEvent exit(wxEVT_MENU, ID_EXIT);
    m_frame->GetEventHandler()->ProcessEvent(exit);
    // A top-level window is deleted when pending events are handled, not at once, so the lookup
    // has to wait for this.
    Flush();
    EXPECT_EQ(nullptr, wxWindow::FindWindowById(id));
    m_frame = nullptr;  // already gone
}


TEST_F(FirstStart, AboutShowsTheProgramsNameAndVersion)
{
    // Must exist before the event is sent: it answers the message box, which would otherwise wait
    // for a user, and records what the box was given.
    DialogAnswers about(wxID_OK);
    wxCommandEvent event(wxEVT_MENU, ID_ABOUT);
    m_frame->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ("Tabulon v0.06", about.m_message.BeforeFirst('\n'));
    EXPECT_EQ("About this program", about.m_caption);
    // The mask keeps the button and icon bits, so other style flags do not matter.
    EXPECT_EQ(wxOK | wxICON_INFORMATION, about.m_style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK));
    EXPECT_EQ(m_frame, about.m_parent);
}
