/*
 * Checks how settings are read from and written to a wxFileConfig: window geometry and sash, whole
 * numbers, colour slots and the SQL history. Most tests feed lines of a settings file through
 * ConfigOf, which parses them in memory; the last one goes through a real file. Two ways of
 * reading numbers stand side by side: a lenient one that takes leading digits, and a strict one
 * that refuses the entry and leaves the caller's value alone.
 */
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "app/settings_rules.h"
#include "test_support.h"

namespace {

// A configuration holding what a "prefs" file with these lines would hold.
std::unique_ptr<wxFileConfig> ConfigOf(const char* lines)
{
    // The configuration reads the whole stream while it is constructed, so the stream may be a
    // local.
    wxStringInputStream stream(wxString::FromUTF8(lines));
    return std::unique_ptr<wxFileConfig>(new wxFileConfig(stream));
}

std::string Text(const wxColour& colour)
{
    return colour.GetAsString(wxC2S_CSS_SYNTAX).ToStdString();
}

} // namespace

TEST(SettingsRules, LeadingNumber)
{
    // Blanks and one sign may come first, then digits are read up to the first other character.
    // Without digits the result is 0, and numbers outside the range of int stop at its ends.
    const struct {
        const char* text;
        int number;
    } cases[] = {
        {"250", 250},       {"  42px", 42},        {"-17", -17},          {"+8", 8},
        {"3.9", 3},         {"", 0},               {"abc", 0},            {"- 5", 0},
        {"\t12 34", 12},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.number, LeadingNumber(c.text));
    }
}

TEST(SettingsRules, WindowGeometryAndSash)
{
    // The sash falls back to 100 only when its key is missing or "x" is; a key that is present but
    // holds no number, as in "s=wide", gives 0. Sizes are taken as they are read, negative ones
    // too.
    const struct {
        const char* file;
        bool hasGeometry;
        wxRect geometry;
        int sash;
    } cases[] = {
        {"x=10\ny=20\nw=800\nh=600\ns=250\n", true, wxRect(10, 20, 800, 600), 250},
        {"x=10\ny=20\nw=800\ns=250\n", false, wxRect(), 250},          // "h" missing: sash still read
        {"y=20\nw=800\nh=600\ns=250\n", false, wxRect(), 100},          // no "x": neither
        {"x=left\ny=20px\nw= 900\nh=-3\n", true, wxRect(0, 20, 900, -3), 100},
        {"x=5\ny=5\nw=5\nh=5\ns=wide\n", true, wxRect(5, 5, 5, 5), 0},
        {"", false, wxRect(), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const dbWindowSettings settings = ReadWindowSettings(*ConfigOf(c.file));
        EXPECT_EQ(c.hasGeometry, settings.m_hasGeometry);
        if (c.hasGeometry) {
            EXPECT_EQ(c.geometry, settings.m_geometry);
        }
        EXPECT_EQ(c.sash, settings.m_sash);
    }
}

TEST(SettingsRules, WholeNumbersOnly)
{
    // Unlike LeadingNumber, this refuses "25x" instead of reading 25, and refuses a number too
    // large for an int instead of clamping it.
    const struct {
        const char* value;
        bool present;
        int number;
    } cases[] = {
        {"max=250", true, 250}, {"max=-4", true, -4},     {"max=0", true, 0},
        {"max=25x", false, 7},  {"max=abc", false, 7},    {"max=", false, 7},
        {"max=0x10", false, 7}, {"max=99999999999", false, 7}, {"other=5", false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Any number not used as a result above would do; finding 7 again shows that a refused
        // entry leaves the variable untouched.
        int number = 7;
        EXPECT_EQ(c.present, ReadWholeNumber(*ConfigOf(c.value), "max", number));
        EXPECT_EQ(c.number, number);
    }
}

TEST(SettingsRules, SlotColours)
{
    // A slot's colour needs all three of its keys, each a number, or the slot's default is used
    // whole. Each part keeps only its low eight bits: 300 gives 44 (300 - 256), 256 gives 0 and -1
    // gives 255.
    const struct {
        const char* file;
        int slot;
        const char* colour;
    } cases[] = {
        {"c1r=1\nc1g=2\nc1b=3\n", 1, "rgb(1, 2, 3)"},
        {"c2r=300\nc2g=256\nc2b=-1\n", 2, "rgb(44, 0, 255)"},
        {"c3r=10\nc3g=20\n", 3, "rgb(0, 0, 255)"},              // blue missing: default
        {"c4r=10\nc4g=twenty\nc4b=30\n", 4, "rgb(128, 0, 255)"}, // not a number: default
        {"c1r=1\nc1g=2\nc1b=3\n", 5, "rgb(255, 0, 0)"},           // another slot's keys
        {"", 1, "rgb(110, 110, 220)"},
        {"", 6, "rgb(0, 0, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(c.colour, Text(ReadSlotColour(*ConfigOf(c.file), c.slot)));
    }

    std::unique_ptr<wxFileConfig> config = ConfigOf("");
    // Every slot is written before any is read, so a slot that overwrote another's keys would
    // show. Slot 2, for example, gets (2, 20, 253).
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        WriteSlotColour(*config, slot, wxColour(slot, 10 * slot, 255 - slot));
    for (int slot = 1; slot <= kColourSlotCount; ++slot)
        EXPECT_EQ(wxColour(slot, 10 * slot, 255 - slot), ReadSlotColour(*config, slot)) << slot;
}

TEST(SettingsRules, HistoryReadsTwentyKeysWithoutCaseDuplicates)
{
    // Key 1 differs from key 0 only in letter case and is dropped. The missing key 3 is passed
    // over without ending the search, and key 20 lies beyond the twenty keys, 0 to 19, that are
    // read.
    std::unique_ptr<wxFileConfig> config =
        ConfigOf("0=SELECT 1\n1=select 1\n2=SELECT 2\n4=SELECT 4\n19=SELECT 19\n20=SELECT 20\n");
    const wxArrayString history = ReadHistory(*config);
    ASSERT_EQ(4u, history.size());
    EXPECT_EQ("SELECT 1", history[0]);
    EXPECT_EQ("SELECT 2", history[1]);
    EXPECT_EQ("SELECT 4", history[2]);
    EXPECT_EQ("SELECT 19", history[3]);
}

// Through a real file, as the program writes and reads it at exit and start.
TEST(SettingsRules, HistoryFileRoundTrip)
{
    ScratchDir dir;
    const wxString path = dir.File("history");
    wxArrayString written;
    // Line ends, quotes, a backslash, a tab and an accent must all come back from a file that
    // keeps one entry per line.
    written.Add(wxString::FromUTF8("SELECT *\n  FROM \"t\"\r\n WHERE a = 'x\\y'\t-- caf\xC3\xA9"));
    // Outer blanks must survive, and so must "$HOME", which wxConfig replaces with the environment
    // variable's value by default.
    written.Add(" SELECT '$HOME', '${PATH}' ");
    written.Add("#not a comment; [nor a group]");
    // Entries 3 to 24 bring the total to 25, five more than are read back.
    for (int i = 3; i < 25; ++i)
        written.Add(wxString::Format("SELECT %d", i));

    std::unique_ptr<wxFileConfig> config(NewSettingsFile(path));
    WriteHistory(*config, written);
    // Destroying the configuration writes it to disk; only then can the next one read the entries
    // from the file.
    config.reset();

    config.reset(NewSettingsFile(path));
    // Entry 24 is in the file, so it is the reading that stops after twenty.
    EXPECT_TRUE(config->HasEntry("24"));
    const wxArrayString history = ReadHistory(*config);
    ASSERT_EQ(20u, history.size());
    for (size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ(written[i], history[i]) << i;
}
