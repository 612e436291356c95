/*
 * Drives the real window for the GUI tests and answers the dialogs and menus it opens. FrameTest
 * gives each test a folder and a fresh frame with reset globals. The free functions send mouse and
 * key input through the window server and then let events run until the window has seen it.
 * DialogAnswers replaces a dialog by an answer, while DialogKeys and MenuKeys let it show and type
 * into it from timers, since the test itself is blocked meanwhile. ReadFileRows and StoredRows
 * look at the file apart from the window. The main function starts the toolkit around the tests.
 */
#include "gui/support/gui_test.h"

#include "gui/support/active_window.h"

#include <algorithm>
#include <memory>
#include <unistd.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/process.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/arrstr.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/image/database_reader.h"
#include "grid/data_grid.h"
#include "grid/undo_history.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"
#include "unit/v2_save_check.h"

namespace {

class dbTestApp : public wxApp {
public:
    // No window is made here; each test makes its own frame later.
    bool OnInit() override { return true; }
    // A failed check of the toolkit fails the test instead of waiting on a dialog.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* function, const wxChar* condition,
                         const wxChar* message) override
    {
        ADD_FAILURE() << "toolkit check failed at " << wxString(file) << ":" << line << " in " << wxString(function)
                      << ": " << wxString(condition) << " " << wxString(message);
    }
};

} // namespace

void FrameTest::SetUp()
{
    char buffer[4096];
    m_oldDir = getcwd(buffer, sizeof buffer) ? buffer : "/";
    // Files named by a relative path, such as the preferences, now land in the test's own folder
    // and do not pass from one test to the next.
    ASSERT_EQ(0, chdir(m_dir.Path().c_str()));
    CreateFrame();
}

void FrameTest::TearDown()
{
    // The frame goes while the test's folder is still current, so that relative paths used at its
    // end still point there.
    DestroyFrame();
    if (chdir(m_oldDir.c_str()) != 0) {
        // The old folder is gone; the next test changes folder itself.
    }
}

void FrameTest::CreateFrame()
{
    // The process-wide state as a new process has it.
    g_connection = nullptr;
    g_dbOpen = false;
    // The path is freed here and set to null, as the next frame starts without an open database.
    delete g_dbPath;
    g_dbPath = nullptr;
    g_tableName.clear();
    g_gridSql.clear();
    g_history.Clear();
    g_undoHistory.Clear();
    g_maxRows = 100;
    g_encoding = dbEncoding();
    // The globals are reset before this line because the frame may open the last database while it
    // is being built, and would then work on the old values.
    m_frame = new dbFrame("Tabulon", wxPoint(150, 150), wxSize(750, 550));
    m_frame->Show(true);
    Flush();
}

void FrameTest::DestroyFrame()
{
    // A test may destroy the frame itself to play a restart, so TearDown can come here with
    // nothing left to delete.
    if (!m_frame)
        return;
    delete m_frame;
    m_frame = nullptr;
    Flush();
}

void FrameTest::Flush()
{
    // Handling one event can queue others, so a single round would not be enough. Passing true to
    // Yield makes a nested call return quietly where it would otherwise fail a toolkit check.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

void FrameTest::SelectTable(const wxString& name)
{
    const long item = g_tablesList->FindItem(-1, name);
    ASSERT_NE(-1, item) << name;
    // The selection goes through the list, so the window's own handler loads the table. The check
    // below shows that it ran.
    g_tablesList->Select(item);
    Flush();
    ASSERT_EQ(name, g_tableName);
}

void FrameTest::EditCell(int row, int col, const wxString& text)
{
    g_dataGrid->SetGridCursor(row, col);
    g_dataGrid->EnableCellEditControl();
    // A read-only cell opens no editor. The function then stops here before it touches a control
    // that is not there.
    ASSERT_TRUE(g_dataGrid->IsCellEditControlShown());
    wxGridCellEditor* editor = g_dataGrid->GetCellEditor(row, col);
    static_cast<wxTextCtrl*>(editor->GetControl())->SetValue(text);
    // GetCellEditor added a reference, which is given back here.
    editor->DecRef();
    // Closing the editor is what hands the text to the grid and starts the write.
    g_dataGrid->DisableCellEditControl();
    Flush();
}

std::string FrameTest::CopyFixture(const std::string& name) const
{
    // Tests change their database, so they work on a copy and the fixture stays the same for the
    // others.
    const std::string path = m_dir.File(name);
    WriteFile(path, ReadFile(FixturePath(name)));
    return path;
}

std::string FrameTest::OpenFixtureCopy(const std::string& name)
{
    const std::string path = CopyFixture(name);
    if (!m_frame->OpenDatabase(path))
        return "";
    // The limit is set before a table is chosen, so that up to 100 rows are loaded.
    g_maxRowsText->SetValue("100");
    // Simulated input needs the frame in front with the focus.
    m_frame->Raise();
    return path;
}

void FrameTest::RunSql(const wxString& text)
{
    g_sqlEditor->ReplaceText(text);
    Command(m_frame, ID_EXECUTE);
}

void FrameTest::Command(wxWindow* window, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    window->GetEventHandler()->ProcessEvent(event);
    Flush();
}

void WaitForInput()
{
    // Twenty rounds of 10 ms make at least 200 ms in all, enough for handlers to run that the
    // first events set off.
    for (int i = 0; i < 20; ++i) {
        // Asking where the pointer is goes to the window server and back: the input
        // sent before has come back as events by then, however busy the machine.
        wxGetMousePosition();
        wxMilliSleep(10);
        wxTheApp->Yield(true);
    }
}

void ClickAt(wxWindow* window, const wxPoint& point)
{
    wxUIActionSimulator input;
    // The pointer arrives and its motion is handled before the button goes down, so the window
    // knows what lies under it.
    input.MouseMove(window->ClientToScreen(point));
    WaitForInput();
    input.MouseClick();
    WaitForInput();
}

void ClickMiddle(wxWindow* window)
{
    ClickAt(window, Middle(window));
}

void RightClickAt(wxWindow* window, const wxPoint& point)
{
    wxUIActionSimulator input;
    input.MouseMove(window->ClientToScreen(point));
    WaitForInput();
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    WaitForInput();
}

void DoubleClickAt(wxWindow* window, const wxPoint& point, int gapMs)
{
    wxUIActionSimulator input;
    input.MouseMove(window->ClientToScreen(point));
    WaitForInput();
    input.MouseClick();
    // The window goes on with the first click meanwhile, as it does for a user.
    Pause(gapMs);
    input.MouseClick();
    WaitForInput();
}

void PressKey(int key, int modifiers)
{
    wxUIActionSimulator input;
    input.Char(key, modifiers);
    WaitForInput();
}

void TypeText(const wxString& text)
{
    wxUIActionSimulator input;
    // The zero escape character switches off wxSplit's escaping, so a backslash in the text is
    // typed as it is.
    const wxArrayString lines = wxSplit(text, '\n', '\0');
    // Return is pressed between lines and not after the last: "a\nb" becomes a, Return, b.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            input.Char(WXK_RETURN);
        input.Text(lines[i].utf8_str());
    }
    WaitForInput();
}

void PressKeyLater(int milliseconds, const char* keys)
{
    // Another program's input comes in whatever the window is doing.
    wxExecute(wxString::Format("xdotool sleep %g key %s", milliseconds / 1000.0, keys), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
}

namespace {

// A program run alongside, which says when it has ended.
class dbOtherProgram : public wxProcess {
public:
    // The flag is shared because the object deletes itself when the program ends, while DropOnto
    // still has to read the flag after that.
    std::shared_ptr<bool> m_ended = std::make_shared<bool>(false);

    void OnTerminate(int, int) override
    {
        *m_ended = true;
        // The toolkit leaves the process object to its owner once OnTerminate is overridden, and
        // nobody else deletes it after a successful start.
        delete this;
    }
};

} // namespace

// Starts a second program as the drag source and lets xdotool move the pointer, because a drag
// between programs cannot be played by this one while it also has to receive it. Returns false if
// the source does not start or does not end in time.
bool DropOnto(wxWindow* window, const wxPoint& point, const wxString& what, bool text)
{
    dbOtherProgram* source = new dbOtherProgram;
    const std::shared_ptr<bool> ended = source->m_ended;
    const wxString arguments[] = {TABULON_DRAG_SOURCE, text ? "text" : "file", what};
    // The pointers lead into the strings above, which must live until wxExecute returns. The null
    // marks the end of the list.
    const wchar_t* argv[] = {arguments[0].wc_str(), arguments[1].wc_str(), arguments[2].wc_str(), nullptr};
    const long pid = wxExecute(argv, wxEXEC_ASYNC, source);
    if (pid <= 0) {
        // A program that did not start will not call OnTerminate, so the object is deleted here.
        delete source;
        return false;
    }
    // Pressed on the other window, moved in steps as a hand moves, let go over the point.
    const wxPoint to = window->ClientToScreen(point);
    // The doubled percent signs leave %1, by which xdotool means the window it found. The pointer
    // stops halfway first: for a target at 300, 200 that is 180, 120.
    wxExecute(wxString::Format("xdotool search --sync --name \"^drag source$\" windowactivate --sync %%1 "
                               "mousemove --window %%1 40 40 sleep 0.2 mousedown 1 sleep 0.3 mousemove --window %%1 50 "
                               "45 sleep 0.2 mousemove %d %d sleep 0.3 mousemove %d %d sleep 0.5 mouseup 1",
                               (to.x + 60) / 2, (to.y + 40) / 2, to.x, to.y),
              wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
    if (!WaitUntil([ended] { return *ended; }, 20000)) {
        wxProcess::Kill(int(pid), wxSIGKILL);
        // After the kill the end still has to be noticed, so that the process object can delete
        // itself.
        WaitUntil([ended] { return *ended; }, 5000);
        return false;
    }
    // The drop may still have events on their way to the window when the source has ended.
    Pause(200);
    return true;
}

void Pause(int milliseconds)
{
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    // Events go on being handled during the wait, unlike in a plain sleep.
    while (wxGetLocalTimeMillis() < end) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    // The condition is asked before the first wait and once more at the deadline, so a result that
    // comes in the last round still counts.
    while (!done()) {
        if (wxGetLocalTimeMillis() >= end)
            return done();
        wxGetMousePosition();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    return true;
}

bool HasFocus(wxWindow* window)
{
    // The focus often lies in an inner window, such as the cell area of a grid, so its parents are
    // searched up to the one asked for.
    for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
        if (focus == window)
            return true;
    return false;
}

wxPoint Middle(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    return wxPoint(size.x / 2, size.y / 2);
}

wxPoint TablesListEntry(const wxString& name)
{
    const long item = g_tablesList->FindItem(-1, name);
    EXPECT_NE(-1, item) << name;
    // An entry scrolled out of sight has no place to click, so it is brought into view before its
    // rectangle is taken.
    g_tablesList->EnsureVisible(item);
    WaitForInput();
    wxRect label;
    EXPECT_TRUE(g_tablesList->GetItemRect(item, label, wxLIST_RECT_LABEL));
    return label.GetPosition() + wxPoint(label.width / 2, label.height / 2);
}

wxString ClipboardText()
{
    wxClipboardLocker locker;
    wxTextDataObject data;
    // An empty text on the clipboard gives an empty string. The words in brackets mean that it
    // could not be opened or holds no text.
    return !!locker && wxTheClipboard->GetData(data) ? data.GetText() : wxString("(nothing)");
}

wxPoint CellOnScreen(wxGrid* grid, int row, int col, const wxPoint& offset)
{
    grid->MakeCellVisible(row, col);
    WaitForInput();
    // The frozen rows and columns stand in windows of their own, before the rest.
    const bool frozenRow = row < grid->GetNumberFrozenRows();
    const bool frozenCol = col < grid->GetNumberFrozenCols();
    // Without frozen rows or columns the index would be -1, so it is held at 0. The two sizes
    // below are then 0 and the rectangle is not used.
    const wxRect lastFrozen = grid->CellToRect(std::max(grid->GetNumberFrozenRows() - 1, 0),
                                               std::max(grid->GetNumberFrozenCols() - 1, 0));
    const int frozenHeight = grid->GetNumberFrozenRows() ? lastFrozen.GetBottom() + 1 : 0;
    const int frozenWidth = grid->GetNumberFrozenCols() ? lastFrozen.GetRight() + 1 : 0;
    const wxPoint at = grid->CellToRect(row, col).GetPosition();
    const wxPoint scrolled = grid->CalcScrolledPosition(at);
    // Frozen cells do not scroll. For others the scroll and the frozen part are taken off: x 400
    // scrolled by 250 is 150, and with 60 frozen it is 90 in the main cell window.
    const wxPoint inWindow(frozenCol ? at.x : scrolled.x - frozenWidth, frozenRow ? at.y : scrolled.y - frozenHeight);
    // The cell is in one of four windows, depending on whether its row, its column, both or
    // neither are frozen.
    wxWindow* window = frozenRow ? (frozenCol ? grid->GetFrozenCornerGridWindow() : grid->GetFrozenRowGridWindow())
                                 : (frozenCol ? grid->GetFrozenColGridWindow() : grid->GetGridWindow());
    return window->ClientToScreen(inWindow + offset);
}

void ClickCell(wxGrid* grid, int row, int col)
{
    wxUIActionSimulator input;
    input.MouseMove(CellOnScreen(grid, row, col));
    WaitForInput();
    input.MouseClick();
    WaitForInput();
}

FileRows ReadFileRows(const std::string& path, const wxString& sql)
{
    dbConnection reader(dbText(path));
    dbResult result(&reader);
    // A failed query gives one row with the error as its only cell, so a comparison shows the
    // reason and reading [0][0] still works.
    if (!result.Query(sql))
        return {{dbBytes("Error: " + result.GetError())}};
    FileRows rows;
    for (int r = 0; r < result.GetRowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < result.GetColumnCount(); ++c) {
            const char* cell = result.GetCell(r, c);
            // A NULL stays apart from an empty text.
            rows.back().push_back(cell ? std::optional<std::string>(cell) : std::nullopt);
        }
    }
    return rows;
}

namespace {

// How long a user looks at a dialog or a menu before answering it.
const int kReadingMilliseconds = 150;
const int kPollMilliseconds = 20;
// A dialog that never takes the focus, or a menu still open this long after its keys,
// gets its keys (Escape) all the same: the test fails on what it finds, it does not hang.
const int kGiveUpMilliseconds = 10000;

// The keys of the index-th answer, Escape when there is none.
void SendKeys(const std::vector<std::vector<DialogKeys::Key>>& answers, size_t index)
{
    const std::vector<DialogKeys::Key> keys =
        index < answers.size() ? answers[index] : std::vector<DialogKeys::Key>{{WXK_ESCAPE}};
    wxUIActionSimulator input;
    for (const DialogKeys::Key& key : keys) {
        // Code 0 marks an entry that holds text to type in place of a single key.
        if (key.m_code == 0)
            input.Text(key.m_text.utf8_str());
        else
            input.Char(key.m_code, key.m_modifiers);
        wxMilliSleep(30);
    }
}

} // namespace

DialogKeys::DialogKeys(std::initializer_list<std::vector<Key>> keys) : m_keys(keys)
{
    // The timer's events are handled by the dialog's own event loop, which is how keys can be sent
    // while ShowModal has not returned.
    m_poll.Bind(wxEVT_TIMER, &DialogKeys::OnPoll, this);
    Register();
}

DialogKeys::~DialogKeys()
{
    m_poll.Stop();
    Unregister();
}

int DialogKeys::Enter(wxDialog* dialog)
{
    // The same dialog can be entered again while it is open. It is then noted once more, so that
    // each Exit has its entry, but it uses up no further answer.
    const bool again = std::find(m_open.begin(), m_open.end(), dialog) != m_open.end();
    m_open.push_back(dialog);
    if (again)
        return wxID_NONE;
    wxString message = dialog->GetTitle();
    if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        message = box->GetMessage();
        m_titles.push_back(box->GetCaption());
    } else if (wxFileDialog* files = dynamic_cast<wxFileDialog*>(dialog)) {
        message = files->GetMessage();
        m_titles.push_back(files->GetMessage());
    } else {
        m_titles.push_back(dialog->GetTitle());
    }
    m_messages.push_back(message);
    // Both counts start anew, so time spent on an earlier dialog does not shorten this one's.
    m_waited = 0;
    m_polled = 0;
    m_poll.Start(kPollMilliseconds);
    return wxID_NONE;  // it shows
}

void DialogKeys::Exit(wxDialog* dialog)
{
    // The newest entry of this dialog is the one to remove. The base of a reverse iterator points
    // one past its element, hence the step of one before it is taken.
    auto last = std::find(m_open.rbegin(), m_open.rend(), dialog);
    if (last != m_open.rend())
        m_open.erase(std::next(last).base());
}

void DialogKeys::OnPoll(wxTimerEvent&)
{
    m_polled += kPollMilliseconds;
    // Keys sent before the dialog has the focus would go to the window below. Losing the focus
    // starts the reading time again, until the limit is reached.
    if (!DialogHasFocus() && m_polled < kGiveUpMilliseconds) {
        m_waited = 0;
        return;
    }
    // At 20 ms a tick, 150 ms are passed at the eighth, with 160.
    m_waited += kPollMilliseconds;
    if (m_waited < kReadingMilliseconds && m_polled < kGiveUpMilliseconds)
        return;
    // The timer stops first, so the same dialog does not get its keys twice.
    m_poll.Stop();
    // Each new dialog added one message, so the last index is also the number of its answer: the
    // third dialog gets the third list.
    SendKeys(m_keys, m_messages.size() - 1);
}

MenuKeys::MenuKeys(std::initializer_list<std::vector<DialogKeys::Key>> keys) : m_keys(keys)
{
    m_delay.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // The count was raised when the menu opened, so the first menu takes answer 0.
        SendKeys(m_keys, static_cast<size_t>(m_opened - 1));
        m_watchdog.StartOnce(kGiveUpMilliseconds);
    });
    // With no answers given, SendKeys presses Escape, which closes a menu that its own keys left
    // open.
    m_watchdog.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (m_open)
            SendKeys({}, 0);
    });
    wxEvtHandler::AddFilter(this);
}

MenuKeys::~MenuKeys()
{
    // The timers stop before the members they use go away, and the filter is taken out so that no
    // event reaches a dead object.
    m_delay.Stop();
    m_watchdog.Stop();
    wxEvtHandler::RemoveFilter(this);
}

int MenuKeys::FilterEvent(wxEvent& event)
{
    wxMenuEvent* open = event.GetEventType() == wxEVT_MENU_OPEN ? static_cast<wxMenuEvent*>(&event) : nullptr;
    // A pop-up menu is attached to no menu bar.
    if (open && open->GetMenu() && !open->GetMenu()->IsAttached()) {
        ++m_opened;
        m_open = true;
        // The keys wait a little, as this event comes while the menu is only about to open.
        m_delay.StartOnce(kReadingMilliseconds);
    }
    if (event.GetEventType() == wxEVT_MENU_CLOSE)
        m_open = false;
    // The filter just watches; the event goes on to its usual handlers.
    return Event_Skip;
}

FileRows StoredRows(const std::string& path, const std::string& table)
{
    std::string problems;
    // Files the 2.8 engine wrote keep old bytes in their unused room.
    const v2test::StoredFile file = v2test::ReadStoredFile(path, problems, false);
    // Problems in the file or a missing table come back as a single row of text, so a comparison
    // fails with the reason in view.
    auto rows = file.tables.find(table);
    if (!problems.empty() || rows == file.tables.end())
        return {{"problem: " + (problems.empty() ? "no table " + table : problems)}};
    FileRows out;
    for (const v2test::StoredRow& row : rows->second) {
        // The rowid goes first as text, followed by the row's stored values.
        out.push_back({std::to_string(row.rowid)});
        out.back().insert(out.back().end(), row.values.begin(), row.values.end());
    }
    return out;
}

DialogAnswers::DialogAnswers(int answer) : m_answer(answer)
{
    Register();
}

DialogAnswers::~DialogAnswers()
{
    Unregister();
}

int DialogAnswers::Enter(wxDialog* dialog)
{
    // The count goes up for every kind of dialog. The message, caption and style are filled for
    // message boxes alone and describe the latest one.
    ++m_asked;
    m_parent = dialog->GetParent();
    m_title = dialog->GetTitle();
    m_buttons.clear();
    if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        m_message = box->GetMessage();
        m_caption = box->GetCaption();
        m_style = box->GetMessageDialogStyle();
        // The labels are kept in the order Yes, No, Cancel, and just for the buttons that the
        // style asks for.
        if (m_style & wxYES_NO) {
            m_buttons.push_back(box->GetYesLabel());
            m_buttons.push_back(box->GetNoLabel());
        }
        if (m_style & wxCANCEL)
            m_buttons.push_back(box->GetCancelLabel());
    }
    // An answer other than wxID_NONE makes ShowModal return it at once, so the dialog does not
    // appear.
    return m_answer;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The app object has to be set before wxEntryStart, which otherwise looks for one to create
    // itself.
    wxApp::SetInstance(new dbTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the window system (is DISPLAY set?)\n");
        return 1;
    }
    // The result is kept until the toolkit is shut down, so that failed tests still show in the
    // exit code.
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
