/*
 * Checks what one run of the program leaves for the next. Destroying the frame writes the files
 * prefs and history in the current folder, and creating it reads them again, so a test looks at or
 * replaces the files between the two calls. The cases are a full round trip, a stored database
 * that will not open, and a start in a folder without settings.
 */
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/colour_slots.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "app/settings_rules.h"
#include "gui/support/gui_test.h"

namespace {

// The caller owns the returned object, which holds the entries as they were when the file was
// read; a later exit needs a new call.
std::unique_ptr<wxFileConfig> ReadSettings(const std::string& path)
{
    return std::unique_ptr<wxFileConfig>(NewSettingsFile(path));
}

// Gives "(missing)" for an absent key, which keeps it apart from a key stored with an empty value.
wxString Value(const wxFileConfig& config, const wxString& key)
{
    wxString value;
    return config.Read(key, &value) ? value : wxString("(missing)");
}

} // namespace

using Settings = FrameTest;

TEST_F(Settings, ExitWritesBothFilesAndTheNextStartRestoresThem)
{
    const std::string database = m_dir.File("kept.db");
    WriteFile(database, ReadFile(FixturePath("views.db")));
    ASSERT_TRUE(m_frame->OpenDatabase(database));

    m_frame->SetSize(60, 70, 800, 600);
    Flush();
    // Read back after the flush, since the window system may not grant exactly the place and size
    // asked for.
    const wxPoint position = m_frame->GetPosition();
    const wxSize size = m_frame->GetSize();
    g_history.Clear();
    // A line break, a tab and a $ name are what a settings file could mangle or expand; the text
    // has to return unchanged.
    g_history.Add("SELECT *\n  FROM t\tWHERE a = '$HOME'");
    g_history.Add("DELETE FROM t");
    g_maxRows = 42;
    g_maxRowsText->SetValue("7");  // typed into the box: not stored
    // Each slot gets its own red, green and blue, so a mixed-up slot or part shows: slot 4 has
    // green 2 * 4 = 8, slot 7 has blue 3 * 7 = 21.
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        SetSlotColour(slot, wxColour(slot, 2 * slot, 3 * slot));
    DestroyFrame();

    std::unique_ptr<wxFileConfig> prefs = ReadSettings(m_dir.File("prefs"));
    EXPECT_EQ(wxString::Format("%d", position.x), Value(*prefs, "x"));
    EXPECT_EQ(wxString::Format("%d", position.y), Value(*prefs, "y"));
    EXPECT_EQ(wxString::Format("%d", size.x), Value(*prefs, "w"));
    EXPECT_EQ(wxString::Format("%d", size.y), Value(*prefs, "h"));
    EXPECT_TRUE(prefs->HasEntry("s"));
    EXPECT_EQ(database, Value(*prefs, "db"));
    EXPECT_EQ("42", Value(*prefs, "max"));
    EXPECT_EQ("8", Value(*prefs, "c4g"));
    EXPECT_EQ("21", Value(*prefs, "c7b"));
    std::unique_ptr<wxFileConfig> history = ReadSettings(m_dir.File("history"));
    EXPECT_EQ(g_history[0], Value(*history, "0"));
    EXPECT_EQ("DELETE FROM t", Value(*history, "1"));
    EXPECT_FALSE(history->HasEntry("2"));

    CreateFrame();
    EXPECT_EQ(position, m_frame->GetPosition());
    EXPECT_EQ(size, m_frame->GetSize());
    EXPECT_TRUE(g_dbOpen);
    EXPECT_EQ("Tabulon : kept.db", m_frame->GetTitle());
    EXPECT_TRUE(g_executeButton->IsEnabled());
    EXPECT_TRUE(g_fileMenu->IsEnabled(ID_EXECUTE));
    EXPECT_EQ(42, g_maxRows);
    EXPECT_EQ("42", g_maxRowsText->GetValue());
    ASSERT_EQ(2u, g_historyList->GetCount());
    EXPECT_EQ("SELECT *\n  FROM t\tWHERE a = '$HOME'", g_historyList->GetString(0));
    EXPECT_EQ("DELETE FROM t", g_historyList->GetString(1));
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        EXPECT_EQ(wxColour(slot, 2 * slot, 3 * slot), GetSlotColour(slot)) << slot;
}

TEST_F(Settings, AStoredDatabaseThatCannotBeOpenedIsLeftAlone)
{
    WriteFile(m_dir.File("words.db"), "this is not a database, just some words in a file");
    ASSERT_EQ(0, mkdir(m_dir.File("folder.db").c_str(), 0700));
    // A path that is gone or is a folder is passed over without a message; a file that is not a
    // database is reported.
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {m_dir.File("gone.db"), ""},
        {m_dir.File("folder.db"), ""},
        {m_dir.File("words.db"), "Error: file is encrypted or is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The old frame has to go first, because its exit writes prefs and would replace the
        // content written next.
        DestroyFrame();
        WriteFile(m_dir.File("prefs"), "db=" + c.path + "\nmax=33\n");
        CreateFrame();
        EXPECT_FALSE(g_dbOpen);
        EXPECT_EQ(nullptr, g_connection);
        EXPECT_EQ("Tabulon", m_frame->GetTitle());
        EXPECT_FALSE(g_executeButton->IsEnabled());
        EXPECT_EQ(c.message, g_messagesText->GetValue());
        EXPECT_EQ("33", g_maxRowsText->GetValue());  // the rest of the start goes on

        DestroyFrame();
        // The failed open must not cost the user the stored path: the exit writes the same one
        // back.
        EXPECT_EQ(c.path, Value(*ReadSettings(m_dir.File("prefs")), "db"));
        // The next round begins by destroying a frame, so one has to exist again.
        CreateFrame();
    }
}

TEST_F(Settings, AStartInAnotherFolderUsesTheDefaults)
{
    DestroyFrame();
    WriteFile(m_dir.File("prefs"), "x=5\ny=5\nw=900\nh=700\nmax=5\n");
    WriteFile(m_dir.File("history"), "0=SELECT 1\n");
    const std::string elsewhere = m_dir.File("elsewhere");
    ASSERT_EQ(0, mkdir(elsewhere.c_str(), 0700));
    // The settings files are looked for in the current folder, so from here on the values written
    // above must have no effect.
    ASSERT_EQ(0, chdir(elsewhere.c_str()));

    CreateFrame();
    EXPECT_EQ(wxPoint(150, 150), m_frame->GetPosition());
    EXPECT_EQ(wxSize(750, 550), m_frame->GetSize());
    EXPECT_EQ("100", g_maxRowsText->GetValue());
    EXPECT_EQ(0u, g_historyList->GetCount());
    EXPECT_EQ(DefaultSlotColour(1), GetSlotColour(1));
    DestroyFrame();

    // The exit wrote its own prefs in the new folder, with the default 100, and left the 5 in the
    // first folder alone.
    EXPECT_EQ("100", Value(*ReadSettings(elsewhere + "/prefs"), "max"));
    EXPECT_EQ("5", Value(*ReadSettings(m_dir.File("prefs")), "max"));
    // Goes back before the new frame is made, so that this frame belongs to the test's own folder
    // again.
    ASSERT_EQ(0, chdir(m_dir.Path().c_str()));
    CreateFrame();
}
