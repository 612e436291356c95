// View > Encoding in the real window: a file's names and texts shown in the chosen
// encoding, and a cell typed into the grid stored in it.
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/encoding_menu.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/v2/image/database_reader.h"
#include "grid/data_grid.h"
#include "gui/support/gui_test.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "v2_test_image.h"

using EncodingMenu = FrameTest;

TEST_F(EncodingMenu, ShowsAndStoresTextInTheChosenEncoding)
{
    const std::string path = m_dir.File("cyrillic.db");
    // "люди(имя text)" and "Привет", stored in Windows-1251.
    WriteFile(path, MakeTestImage({{"CREATE TABLE \xEB\xFE\xE4\xE8(\xE8\xEC\xFF text)", "\xEB\xFE\xE4\xE8",
                                    {{1, {"\xCF\xF0\xE8\xE2\xE5\xF2"}}}}}));
    ASSERT_TRUE(m_frame->OpenDatabase(path));
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ID_ENCODING_FIRST));
    g_tablesList->Select(0);
    Flush();

    // The table shown stays shown, its name now read in the encoding, which the title names.
    ASSERT_TRUE(m_frame->UseEncoding("WINDOWS-1251"));
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ItemOfEncoding("WINDOWS-1251")));
    EXPECT_EQ("The file's text is read and typed as WINDOWS-1251.", g_messagesText->GetValue());
    EXPECT_EQ("Tabulon : cyrillic.db (WINDOWS-1251)", m_frame->GetTitle());
    ASSERT_EQ(1, g_tablesList->GetItemCount());
    EXPECT_EQ(wxString::FromUTF8("люди"), g_tablesList->GetItemText(0));
    EXPECT_EQ(wxString::FromUTF8("люди"), g_tableName);
    ASSERT_EQ(2, g_dataGrid->GetNumberRows());
    EXPECT_EQ(wxString::FromUTF8("имя"), g_fieldsGrid->GetCellValue(1, 0));

    EditCell(1, 1, wxString::FromUTF8("Ёлка"));
    const std::string bytes = ReadFile(path);
    EXPECT_NE(std::string::npos, bytes.find("\xA8\xEB\xEA\xE0")) << g_messagesText->GetValue();
    EXPECT_EQ(std::string::npos, bytes.find("\xCF\xF0\xE8\xE2\xE5\xF2"));

    // What the encoding cannot hold is refused, and the file keeps its bytes.
    EditCell(1, 1, wxString::FromUTF8("日本"));
    EXPECT_TRUE(g_messagesText->GetValue().Contains("cannot be written in WINDOWS-1251")) << g_messagesText->GetValue();
    EXPECT_EQ(bytes, ReadFile(path));

    // An encoding the system does not know changes nothing.
    EXPECT_FALSE(m_frame->UseEncoding("NO-SUCH-ENCODING"));
    EXPECT_EQ("Error: unknown text encoding: NO-SUCH-ENCODING", g_messagesText->GetValue());
    EXPECT_EQ("WINDOWS-1251", g_encoding.Name());
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ItemOfEncoding("WINDOWS-1251")));
}
