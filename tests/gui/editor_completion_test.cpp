// Typing in the SQL editor offers the names of the open database in the editor's own
// list; choosing one puts it in place of the letters typed.
#include <wx/uiaction.h>

#include "app/frame.h"
#include "app/globals.h"
#include "gui/support/gui_test.h"
#include "sql/sql_editor.h"

namespace {

class EditorCompletion : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeVersion3Database(m_dir.File("c.db"), "CREATE TABLE people(id, surname, \"first name\");"
                                                 "CREATE TABLE sums(total)");
        ASSERT_TRUE(m_frame->OpenDatabase(m_dir.File("c.db")));
        m_frame->Raise();
        g_sqlEditor->SetFocus();
        WaitForInput();
    }

    static void Type(const char* text)
    {
        wxUIActionSimulator input;
        input.Text(text);
        WaitForInput();
        Flush();
    }

    static void Press(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        WaitForInput();
        Flush();
    }
};

} // namespace

TEST_F(EditorCompletion, TypingOffersTheColumnsOfTheTableNamedAndTabInsertsOne)
{
    Type("SELECT * FROM people WHERE su");
    EXPECT_FALSE(g_sqlEditor->AutoCompActive()) << "two letters do not ask yet";
    Type("r");
    ASSERT_TRUE(g_sqlEditor->AutoCompActive());
    EXPECT_EQ("surname", g_sqlEditor->AutoCompGetCurrentText());
    Press(WXK_TAB);
    EXPECT_FALSE(g_sqlEditor->AutoCompActive());
    EXPECT_EQ("SELECT * FROM people WHERE surname", g_sqlEditor->GetText());

    // Ctrl+Space asks at once; a name that needs quotes comes quoted.
    Type(" AND f");
    Press(WXK_SPACE, wxMOD_CONTROL);
    ASSERT_TRUE(g_sqlEditor->AutoCompActive());
    EXPECT_EQ("\"first name\"", g_sqlEditor->AutoCompGetCurrentText());
    Press(WXK_RETURN);
    EXPECT_EQ("SELECT * FROM people WHERE surname AND \"first name\"", g_sqlEditor->GetText());
    EXPECT_EQ(g_sqlEditor->GetLength(), g_sqlEditor->GetCurrentPos());

    // Inside a literal nothing is offered.
    Type(" = 'sur");
    EXPECT_FALSE(g_sqlEditor->AutoCompActive());
}

TEST_F(EditorCompletion, AWordTypedWholeOffersNothingAndEnterBreaksTheLine)
{
    // A keyword and a table's name, each the only word that begins so.
    for (const char* whole : {"BEGIN", "sums"}) {
        SCOPED_TRACE(whole);
        g_sqlEditor->ClearAll();
        Type(whole);
        EXPECT_FALSE(g_sqlEditor->AutoCompActive());
        Press(WXK_RETURN);
        EXPECT_EQ(wxString(whole) + "\n", g_sqlEditor->GetText());
    }
    // A word that others go on from still offers them.
    g_sqlEditor->ClearAll();
    Type("SELECT * FROM sums, people WHERE sur");
    EXPECT_TRUE(g_sqlEditor->AutoCompActive());
}
