// On a version-2 file: Execute runs once however often it is asked while it runs,
// and every change of the schema, whatever its words, shows in the tables list and
// the pages.
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

namespace {

class ExecuteRuns : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = OpenFixtureCopy("text-values.db");
        ASSERT_NE("", m_path);
        Flush();
    }

    std::string InFile(const wxString& sql) const
    {
        const FileRows rows = ReadFileRows(m_path, sql);
        return rows.empty() ? "(no row)" : rows[0][0].value_or("NULL");
    }

    static std::vector<wxString> Entries()
    {
        std::vector<wxString> names;
        for (int i = 0; i < g_tablesList->GetItemCount(); ++i)
            names.push_back(g_tablesList->GetItemText(i));
        return names;
    }

    std::string m_path;
};

} // namespace

TEST_F(ExecuteRuns, ExecuteAskedTwiceBeforeItRunsAppliesOnce)
{
    g_sqlEditor->ReplaceText("UPDATE vals SET v = v + 1 WHERE rowid = 22");  // v is 007
    // Both clicks, and then both keys, wait in the queue while the first run works.
    wxUIActionSimulator input;
    input.MouseMove(g_executeButton->ClientToScreen(wxPoint(8, 8)));
    WaitForInput();
    input.MouseClick();
    input.MouseClick();
    WaitForInput();
    EXPECT_EQ("8", InFile("SELECT v FROM vals WHERE rowid = 22"));
    EXPECT_EQ("1 rows effected.", g_messagesText->GetValue());

    g_sqlEditor->SetFocus();
    WaitForInput();
    input.Char('E', wxMOD_CONTROL);
    input.Char('E', wxMOD_CONTROL);
    WaitForInput();
    EXPECT_EQ("9", InFile("SELECT v FROM vals WHERE rowid = 22"));
    EXPECT_EQ(1u, g_history.size());
    EXPECT_TRUE(g_executeButton->IsEnabled());
    EXPECT_TRUE(g_fileMenu->IsEnabled(ID_EXECUTE));
}

TEST_F(ExecuteRuns, EverySchemaChangeShowsInTheListAndThePages)
{
    RunSql("CREATE VIEW w AS SELECT label FROM vals");
    EXPECT_EQ((std::vector<wxString>{"vals", "w"}), Entries());
    RunSql("DROP VIEW w");
    EXPECT_EQ((std::vector<wxString>{"vals"}), Entries());

    // The selected table stays selected and its pages show the change.
    SelectTable("vals");
    RunSql("CREATE INDEX by_label ON vals(label)");
    EXPECT_EQ("vals", g_tableName);
    EXPECT_EQ(0, g_tablesList->GetFirstSelected());
    ASSERT_EQ(2, g_indexesGrid->GetNumberRows());
    EXPECT_EQ("by_label", g_indexesGrid->GetCellValue(1, 0));
    RunSql("CREATE TRIGGER on_vals AFTER DELETE ON vals BEGIN UPDATE vals SET v = v WHERE 0; END");
    ASSERT_EQ(2, g_triggersGrid->GetNumberRows());
    RunSql("ALTER TABLE vals ADD COLUMN extra");
    EXPECT_EQ("extra", g_fieldsGrid->GetCellValue(5, 0));
    EXPECT_EQ("extra", g_dataGrid->GetCellValue(0, 5));
    RunSql("DROP INDEX by_label");
    EXPECT_EQ(1, g_indexesGrid->GetNumberRows());

    // A table dropped by a statement without the usual words is no longer shown.
    RunSql("ALTER TABLE vals RENAME TO renamed");
    EXPECT_EQ((std::vector<wxString>{"renamed"}), Entries());
    EXPECT_EQ("", g_tableName);
    EXPECT_EQ("1", InFile("SELECT count(*) FROM sqlite_master WHERE name = 'renamed'"));
}
