// Support for tests that build the real main window under Xvfb.
#pragma once

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <wx/gdicmn.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/utils.h>

#include "test_support.h"

class dbFrame;
class wxWindow;

// Runs each test in a fresh working folder (where the settings files go) with a
// fresh main window, built as the program builds it, and destroys the window after.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroys the window as the program does at exit (settings written).
    void DestroyFrame();
    // Builds a new main window in the same working folder.
    void CreateFrame();

    // Lets the window handle what is pending: layout, deferred calls, paints.
    static void Flush();

    // Selects the entry name in the tables list, as a click does.
    static void SelectTable(const wxString& name);

    // Types text into a data-grid cell through the grid's own editor, as the user does.
    static void EditCell(int row, int col, const wxString& text);

    // A copy of the version-2 fixture name in the test's folder; its path.
    std::string CopyFixture(const std::string& name) const;
    // Opens such a copy in the window, 100 rows at most, the window raised; its path,
    // empty when it does not open.
    std::string OpenFixtureCopy(const std::string& name);

    // Puts text into the SQL editor and runs it with File > Execute.
    void RunSql(const wxString& text);

    // Sends the menu command id to window, as choosing it does.
    static void Command(wxWindow* window, int id);

    ScratchDir m_dir;
    dbFrame* m_frame = nullptr;

private:
    std::string m_oldDir;
};

// Real input through the window system takes a moment to come back as events.
void WaitForInput();

// Clicks with the left button at point (client coordinates of window).
void ClickAt(wxWindow* window, const wxPoint& point);
// The same in the middle of window: a button, a check box, a text field.
void ClickMiddle(wxWindow* window);

class wxGrid;
// Where a cell of grid shows on the screen (scrolled into view first), offset from
// its top left corner: in the part of the grid that holds it, frozen or not.
wxPoint CellOnScreen(wxGrid* grid, int row, int col, const wxPoint& offset = wxPoint(4, 4));
// Clicks the cell with the left button.
void ClickCell(wxGrid* grid, int row, int col);

// The rows of sql as a connection of its own reads them from the file at path:
// each value's bytes, or none for NULL. An error shows as one cell "Error: ...".
using FileRows = std::vector<std::vector<std::optional<std::string>>>;
FileRows ReadFileRows(const std::string& path, const wxString& sql);

// Every dialog shown modally, native ones included (they are not top-level
// windows of the toolkit), while it shows.
class ModalDialogs : public wxModalDialogHook {
public:
    ModalDialogs() { Register(); }
    ~ModalDialogs() override { Unregister(); }

    // The innermost open dialog of type T once its modal loop runs, else none.
    template <class T>
    T* Find() const
    {
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (T* found = dynamic_cast<T*>(*it))
                return found->IsModal() ? found : nullptr;
        return nullptr;
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        m_open.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { m_open.erase(std::find(m_open.begin(), m_open.end(), dialog)); }

private:
    std::vector<wxDialog*> m_open;
};

// Runs act on the open dialog of type T as soon as its modal loop runs.
template <class T>
void WhenShown(const ModalDialogs& dialogs, std::function<void(T*)> act)
{
    wxTheApp->CallAfter([&dialogs, act] {
        if (T* dialog = dialogs.Find<T>()) {
            act(dialog);
        } else {
            wxMilliSleep(1);
            WhenShown<T>(dialogs, act);
        }
    });
}

// The stored fields of every row of the version-2 table name in the file at path, in
// rowid order, read from its pages by the format's rules alone (a text with its
// ending zero byte, NULL as nothing); a problem the pages have fails the test.
std::vector<std::vector<std::string>> StoredTableRows(const std::string& path, const std::string& name);

// Answers every message box with one button, without showing it, and keeps what
// the boxes said and offered.
class DialogAnswers : public wxModalDialogHook {
public:
    explicit DialogAnswers(int answer);
    ~DialogAnswers() override;

    int m_answer;
    int m_asked = 0;
    wxString m_message;  // of the last box
    wxString m_caption;
    wxString m_title;    // of the last dialog, of any kind
    long m_style = 0;
    wxWindow* m_parent = nullptr;
    std::vector<wxString> m_buttons;  // the labels of its Yes, No and Cancel buttons, those it has

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};
