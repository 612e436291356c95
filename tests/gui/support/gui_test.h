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
#include <wx/defs.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "test_support.h"

class dbFrame;
class wxWindow;

// Texts in the tests' messages as text.
inline void PrintTo(const wxString& text, std::ostream* out)
{
    *out << '"' << text.utf8_str().data() << '"';
}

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
// The same with the right button.
void RightClickAt(wxWindow* window, const wxPoint& point);
// Two clicks at point, gapMs milliseconds apart, as a double click of a user.
void DoubleClickAt(wxWindow* window, const wxPoint& point, int gapMs);
// A key pressed and released where the keyboard focus is.
void PressKey(int key, int modifiers = wxMOD_NONE);
void TypeText(const wxString& text);  // a line break as Enter
// keys (as xdotool names them: "ctrl+e") pressed after milliseconds, whatever the
// window does then: while a command runs, say.
void PressKeyLater(int milliseconds, const char* keys);
// The user drags the file at path (or, with text, that text) from another program's
// window and drops it at point of window (client coordinates), while the window goes
// on handling its events; false when the other program did not end within 20 s.
bool DropOnto(wxWindow* window, const wxPoint& point, const wxString& what, bool text = false);
// Time passes for the user while the window goes on handling its events.
void Pause(int milliseconds);
// Handles the window's events until done() holds, at most timeoutMs; done()'s last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// The keyboard focus is in window or in a window inside it.
bool HasFocus(wxWindow* window);
// The middle of window's client area.
wxPoint Middle(wxWindow* window);
// The middle of the label of the tables list's entry called name, in the list's
// client coordinates (the list scrolled to show it).
wxPoint TablesListEntry(const wxString& name);

// The text on the clipboard, "(nothing)" when it holds none.
wxString ClipboardText();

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

// The rows of table in the version-2 file at path as the format layer's own reader
// finds them in its pages, without SQL: each row's rowid, then its values in rowid
// order. The file's pages, trees and indexes are checked on the way: a problem, or a
// table that is not there, shows as one row holding "problem: " and what it is.
FileRows StoredRows(const std::string& path, const std::string& table);

// Answers the dialogs the window shows modally as a user does: once a dialog shows
// and has the keyboard focus, its keys go through the window system, the i-th dialog
// getting keys[i] (Escape when none is left). Keeps what each dialog said.
class DialogKeys : public wxModalDialogHook {
public:
    // A key with its modifiers, or (code 0) a text typed.
    struct Key {
        Key(int code, int modifiers = wxMOD_NONE) : m_code(code), m_modifiers(modifiers) {}
        Key(const wxString& text) : m_text(text) {}
        Key(const char* text) : m_text(text) {}

        int m_code = 0;
        int m_modifiers = wxMOD_NONE;
        wxString m_text;
    };
    DialogKeys(std::initializer_list<std::vector<Key>> keys = {});
    ~DialogKeys() override;

    int Shown() const { return static_cast<int>(m_messages.size()); }

    std::vector<wxString> m_titles;    // of each dialog shown, in order
    std::vector<wxString> m_messages;  // a message box's text, a file dialog's title

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void OnPoll(wxTimerEvent& event);

    std::vector<std::vector<Key>> m_keys;
    std::vector<wxDialog*> m_open;  // a native dialog enters twice, as itself and as a wxDialog
    wxTimer m_poll;
    int m_waited = 0;  // with the focus
    int m_polled = 0;
};

// Answers the pop-up menus the window opens as a user does: once a menu shows, its
// keys go through the window system, the i-th menu getting keys[i] (Escape when none
// is left).
class MenuKeys : public wxEventFilter {
public:
    MenuKeys(std::initializer_list<std::vector<DialogKeys::Key>> keys = {});
    ~MenuKeys() override;

    int FilterEvent(wxEvent& event) override;

    int m_opened = 0;

private:
    std::vector<std::vector<DialogKeys::Key>> m_keys;
    wxTimer m_delay;
    wxTimer m_watchdog;
    bool m_open = false;
};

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
