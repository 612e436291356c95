#include "gui/support/gui_test.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "grid/data_grid.h"
#include "schema/tables_list.h"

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
