/*
 * Checks how SQL files are loaded and saved: bytes are decoded as UTF-8 or else Latin-1, text is
 * written as UTF-8, and a failure returns false.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sql/sql_files.h"
#include "test_support.h"

TEST(SqlFileText, Utf8IsDecodedAnythingElseIsLatin1)
{
    struct Case {
        std::string bytes;
        wxString text;
    };
    const Case cases[] = {
        {"select 'caf\xC3\xA9';\r\n", wxString(L"select 'caf\u00E9';\r\n")},  // line ends kept
        {"select 'caf\xE9'", wxString(L"select 'caf\u00E9'")},
        {"\xE9t\xC3\xA9", wxString(L"\u00E9t\u00C3\u00A9")},  // one stray byte makes the whole file Latin-1
        {std::string("select 1;\0select 2", 18), "select 1;"},  // the editor takes text up to a zero byte
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.text, SqlFileText(c.bytes));
    }
}

TEST(SqlFiles, WriteAndReadBackAsUtf8)
{
    ScratchDir dir;
    const wxString path = dir.File("q.sql");
    wxString error;
    // The longer old content would leave a tail behind if the file were not cut to the new length.
    WriteFile(dir.File("q.sql"), "old text that is longer than the new one");
    ASSERT_TRUE(WriteSqlFile(path, wxString(L"select '\u00E9';\n"), error)) << error;
    EXPECT_EQ("select '\xC3\xA9';\n", ReadFile(dir.File("q.sql")));

    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error)) << error;
    EXPECT_EQ("select '\xC3\xA9';\n", bytes);
}

TEST(SqlFiles, NewFilesFollowTheCreationMask)
{
    ScratchDir dir;
    // The mask belongs to the whole process, so it is put back before any assertion can leave the
    // test. A mask of 022 turns 0666 into 0644.
    const mode_t old = umask(022);
    wxString error;
    const bool written = WriteSqlFile(dir.File("new.sql"), "x", error);
    umask(old);
    ASSERT_TRUE(written) << error;
    struct stat info;
    ASSERT_EQ(0, stat(dir.File("new.sql").c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 0777);
}

TEST(SqlFiles, FailuresSayWhy)
{
    ScratchDir dir;
    std::string bytes;
    wxString error;
    EXPECT_FALSE(ReadFileBytes(dir.File("missing.sql"), bytes, error));
    EXPECT_TRUE(error.Contains("missing.sql")) << error;
    EXPECT_FALSE(ReadFileBytes(dir.Path(), bytes, error));  // a folder

    // Emptied so that a message left by the reads cannot satisfy the last check.
    error.clear();
    EXPECT_FALSE(WriteSqlFile(dir.File("no/such/folder.sql"), "x", error));
    EXPECT_FALSE(error.empty());
}
