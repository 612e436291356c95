#include "gui/support/gui_test.h"

#include <algorithm>
#include <unistd.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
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
#include "unit/v2_image_check.h"

namespace {

class dbTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

void FrameTest::SetUp()
{
    char buffer[4096];
    m_oldDir = getcwd(buffer, sizeof buffer) ? buffer : "/";
    ASSERT_EQ(0, chdir(m_dir.Path().c_str()));
    CreateFrame();
}

void FrameTest::TearDown()
{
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
    delete g_dbPath;
    g_dbPath = nullptr;
    g_tableName.clear();
    g_gridSql.clear();
    g_history.Clear();
    g_undoHistory.Clear();
    g_maxRows = 100;
    g_encoding = dbEncoding();
    m_frame = new dbFrame("Tabulon", wxPoint(150, 150), wxSize(750, 550));
    m_frame->Show(true);
    Flush();
}

void FrameTest::DestroyFrame()
{
    if (!m_frame)
        return;
    delete m_frame;
    m_frame = nullptr;
    Flush();
}

void FrameTest::Flush()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

void FrameTest::SelectTable(const wxString& name)
{
    const long item = g_tablesList->FindItem(-1, name);
    ASSERT_NE(-1, item) << name;
    g_tablesList->Select(item);
    Flush();
    ASSERT_EQ(name, g_tableName);
}

void FrameTest::EditCell(int row, int col, const wxString& text)
{
    g_dataGrid->SetGridCursor(row, col);
    g_dataGrid->EnableCellEditControl();
    ASSERT_TRUE(g_dataGrid->IsCellEditControlShown());
    wxGridCellEditor* editor = g_dataGrid->GetCellEditor(row, col);
    static_cast<wxTextCtrl*>(editor->GetControl())->SetValue(text);
    editor->DecRef();
    g_dataGrid->DisableCellEditControl();
    Flush();
}

std::string FrameTest::CopyFixture(const std::string& name) const
{
    const std::string path = m_dir.File(name);
    WriteFile(path, ReadFile(FixturePath(name)));
    return path;
}

std::string FrameTest::OpenFixtureCopy(const std::string& name)
{
    const std::string path = CopyFixture(name);
    if (!m_frame->OpenDatabase(path))
        return "";
    g_maxRowsText->SetValue("100");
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
    input.MouseMove(window->ClientToScreen(point));
    WaitForInput();
    input.MouseClick();
    WaitForInput();
}

void ClickMiddle(wxWindow* window)
{
    ClickAt(window, wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
}

wxPoint CellOnScreen(wxGrid* grid, int row, int col, const wxPoint& offset)
{
    grid->MakeCellVisible(row, col);
    WaitForInput();
    // The frozen rows and columns stand in windows of their own, before the rest.
    const bool frozenRow = row < grid->GetNumberFrozenRows();
    const bool frozenCol = col < grid->GetNumberFrozenCols();
    const wxRect lastFrozen = grid->CellToRect(std::max(grid->GetNumberFrozenRows() - 1, 0),
                                               std::max(grid->GetNumberFrozenCols() - 1, 0));
    const int frozenHeight = grid->GetNumberFrozenRows() ? lastFrozen.GetBottom() + 1 : 0;
    const int frozenWidth = grid->GetNumberFrozenCols() ? lastFrozen.GetRight() + 1 : 0;
    const wxPoint at = grid->CellToRect(row, col).GetPosition();
    const wxPoint scrolled = grid->CalcScrolledPosition(at);
    const wxPoint inWindow(frozenCol ? at.x : scrolled.x - frozenWidth, frozenRow ? at.y : scrolled.y - frozenHeight);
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
    if (!result.Query(sql))
        return {{dbBytes("Error: " + result.GetError())}};
    FileRows rows;
    for (int r = 0; r < result.GetRowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < result.GetColumnCount(); ++c) {
            const char* cell = result.GetCell(r, c);
            rows.back().push_back(cell ? std::optional<std::string>(cell) : std::nullopt);
        }
    }
    return rows;
}

std::vector<std::vector<std::string>> StoredTableRows(const std::string& path, const std::string& name)
{
    v2test::ImageCheck image(ReadFile(path), false);
    std::vector<std::vector<std::string>> rows;
    for (const v2test::TreeEntry& object : image.ReadTree(v2::kMasterRoot)) {
        const std::vector<std::string> fields = v2test::RecordFields(object.data);
        if (fields.size() == v2::kMasterColumns && fields[1] == name + '\0')
            for (const v2test::TreeEntry& row : image.ReadTree(uint32_t(std::stoul(fields[3]))))
                rows.push_back(v2test::RecordFields(row.data));
    }
    EXPECT_EQ("", image.Problems());
    return rows;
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
    ++m_asked;
    m_parent = dialog->GetParent();
    m_title = dialog->GetTitle();
    m_buttons.clear();
    if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        m_message = box->GetMessage();
        m_caption = box->GetCaption();
        m_style = box->GetMessageDialogStyle();
        if (m_style & wxYES_NO) {
            m_buttons.push_back(box->GetYesLabel());
            m_buttons.push_back(box->GetNoLabel());
        }
        if (m_style & wxCANCEL)
            m_buttons.push_back(box->GetCancelLabel());
    }
    return m_answer;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new dbTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the window system (is DISPLAY set?)\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
