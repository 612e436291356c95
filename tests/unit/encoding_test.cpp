// Text encodings: a file's bytes shown in the chosen encoding and typed text stored
// in it; what the encoding cannot read stays the byte it is, what it cannot hold is
// refused; converting to version 3 writes UTF-8.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/connection.h"
#include "db/encoding.h"
#include "db/result.h"
#include "db/text.h"
#include "db/v2/image/database_reader.h"
#include "test_support.h"
#include "v2_test_image.h"

namespace {

// One round trip: ToUtf8 must turn stored into shown and return valid. A false valid means some
// byte had no reading in the encoding; the output is still complete.
struct RoundTrip {
    const char* encoding;
    std::string stored;
    std::string shown;  // UTF-8
    bool valid;
};

// FromUtf8 gets the very text ToUtf8 gave, so a case passes only if the shown text is enough to
// rebuild the stored bytes, even after a false return. In "a\x98z" the byte 0x98 passes through
// raw, which leaves the shown string itself no valid UTF-8.
TEST(Encoding, ShowsTheStoredBytesAndTypesThemBack)
{
    const RoundTrip cases[] = {
        {"WINDOWS-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет", true},
        {"WINDOWS-1252", "caf\xE9 \x80", "café €", true},
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет", true},
        {"ISO-8859-2", "\xB3\xF3\xBF\xEA\xB1", "łóżęą", true},
        {"SHIFT_JIS", "\x93\xFA\x96\x7B", "日本", true},
        {"", "caf\xC3\xA9", "café", true},
        // Bytes the encoding does not read stay as they are, both ways.
        {"WINDOWS-1251", "a\x98z", "a\x98z", false},
        {"WINDOWS-1252", "\x81\x8D", "\x81\x8D", false},
        {"", "caf\xE9", "caf\xE9", false},
    };
    for (const RoundTrip& test : cases) {
        SCOPED_TRACE(std::string(test.encoding) + ": " + test.shown);
        const dbEncoding encoding = NamedEncoding(test.encoding);
        std::string shown, stored, error;
        EXPECT_EQ(test.valid, encoding.ToUtf8(test.stored, shown));
        EXPECT_EQ(test.shown, shown);
        ASSERT_TRUE(encoding.FromUtf8(shown, stored, error)) << error;
        EXPECT_EQ(test.stored, stored);
    }
}

TEST(Encoding, RefusesWhatItCannotHold)
{
    std::string stored, error;
    // ISO-8859-1 has the ï, so the refusal comes from Ж, the first character without a place
    // there; the message names that one and not the letters after it.
    EXPECT_FALSE(NamedEncoding("ISO-8859-1").FromUtf8("naïve Жук", stored, error));
    EXPECT_EQ("the character 'Ж' cannot be written in ISO-8859-1", error);
    dbEncoding encoding;
    EXPECT_FALSE(dbEncoding::Find("NO-SUCH-ENCODING", encoding, error));
    EXPECT_EQ("unknown text encoding: NO-SUCH-ENCODING", error);
    EXPECT_TRUE(NamedEncoding("utf-8").IsDefault());
}

// A version-2 file of a table whose name and values were stored in another encoding.
struct EncodedFile {
    const char* encoding;
    std::string table, column;  // as stored
    std::string value;          // the first row's value, as stored
    // The shown fields are the UTF-8 forms of table and value. The edit writes typed, also UTF-8,
    // and must leave exactly the bytes of typedStored in the file.
    std::string shownTable, shownValue, typed, typedStored;
};

// A hex escape takes in every hex digit that follows it, so "\xE9" "e" and "\x80" "5" are split
// into two literals; joined, the e and the 5 would become part of the escape.
const EncodedFile kFiles[] = {
    {"WINDOWS-1251", "\xEB\xFE\xE4\xE8", "\xE8\xEC\xFF", "\xCF\xF0\xE8\xE2\xE5\xF2", "люди", "Привет", "Ёлка",
     "\xA8\xEB\xEA\xE0"},
    {"WINDOWS-1252", "caf\xE9s", "men\xFA", "cr\xE8me br\xFBl\xE9" "e \x80" "5", "cafés", "crème brûlée €5", "Œuvre ½",
     "\x8C" "uvre \xBD"},
};

class EncodedDatabase : public ::testing::TestWithParam<EncodedFile> {};

// Takes one file through its life: read and edit it by a connection with the encoding set, look at
// the raw bytes with the version-2 reader, then convert it and read the result with plain SQLite.
// Later steps depend on the edit made before them.
TEST_P(EncodedDatabase, ShowsEditsAndConvertsInTheChosenEncoding)
{
    const EncodedFile& file = GetParam();
    ScratchDir dir;
    const std::string path = dir.File("encoded.db");
    WriteFile(path, MakeTestImage({{"CREATE TABLE " + file.table + "(" + file.column + " text, other)", file.table,
                                    {{1, {file.value, "keep \xFF"}}, {2, {"plain", kTestNull}}}}}));
    dbConnection connection(path);
    ASSERT_TRUE(connection.IsOpen()) << dbBytes(connection.GetError());
    connection.SetEncoding(NamedEncoding(file.encoding));

    dbResult result(&connection);
    ASSERT_TRUE(result.Query("SELECT name FROM sqlite_master"));
    EXPECT_EQ(file.shownTable, result.GetCell(0, 0));
    // The statement names the table in UTF-8 while the file holds other bytes, so the query
    // succeeds only if the SQL is converted too. Ordering by rowid makes row 0 the row that holds
    // file.value.
    ASSERT_TRUE(result.Query(dbText("SELECT * FROM " + file.shownTable + " ORDER BY rowid"))) << dbBytes(result.GetError());
    EXPECT_EQ(file.shownValue, result.GetCell(0, 0));
    const dbTableInfo* info = connection.FindTable(dbText(file.shownTable));
    ASSERT_NE(nullptr, info);
    // The column's shown name is no field of EncodedFile but is picked here by the table's name,
    // so a further entry in kFiles needs its own answer on this line.
    EXPECT_EQ(dbText(file.shownTable == "люди" ? "имя" : "menú"), info->m_columns[0].m_name);

    // An edit stores the typed text in the encoding; the other stored bytes stay.
    ASSERT_TRUE(result.Query(dbText("UPDATE " + file.shownTable + " SET " + dbBytes(info->m_columns[0].m_name) + " = '"
                                    + file.typed + "' WHERE rowid = 1")))
        << dbBytes(result.GetError());
    // Neither code page has 日. The refused update must also leave the column alone, which the
    // comparison with "keep \xFF" below confirms.
    EXPECT_FALSE(result.Query(dbText("UPDATE " + file.shownTable + " SET other = '日本'")));
    EXPECT_EQ("the character '日' cannot be written in " + std::string(file.encoding), dbBytes(result.GetError()));
    {
        // Read while the connection is still open, so the edit has to be in the file by now. The
        // reader is given no encoding, and what it returns is compared with stored bytes.
        const std::string bytes = ReadFile(path);
        v2::FileImage image;
        std::string error;
        ASSERT_TRUE(image.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) << error;
        v2::DatabaseReader reader(image);
        std::vector<v2::MasterRow> master;
        ASSERT_TRUE(reader.ReadMaster(master, error));
        EXPECT_EQ(file.table, master[0].name);
        std::vector<std::string> first;
        // The root page from the master row is what finds the table; "t" is not its name here.
        // Returning true lets the read go on to the next row.
        ASSERT_TRUE(reader.ReadTable(master[0].rootPage, "t", 2, [&](int32_t rowid, const v2::RecordView& record,
                                                                     std::string&) {
            if (rowid == 1)
                for (size_t f = 0; f < 2; ++f)
                    first.emplace_back(record.Text(f), record.TextSize(f));
            return true;
        }, error)) << error;
        EXPECT_EQ((std::vector<std::string>{file.typedStored, "keep \xFF"}), first);
    }

    // Version 3 takes the names and texts in UTF-8; a byte the encoding cannot read is
    // kept and reported.
    std::vector<wxString> report;
    wxString error;
    const std::string out = dir.File("utf8.db");
    ASSERT_TRUE(connection.ConvertToVersion3(out, false, false, report, error)) << dbBytes(error);
    const std::string said = JoinedLines(report);
    sqlite3* db = nullptr;
    // Opened with SQLite itself and not with a dbConnection, so no conversion by the program can
    // hide text that was written in the wrong encoding.
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, ("SELECT * FROM \"" + file.shownTable + "\" ORDER BY rowid").c_str(), -1,
                                            &statement, nullptr))
        << sqlite3_errmsg(db);
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
    EXPECT_EQ(file.typed, reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The text pointer compared above dies with the statement, so this comes after the comparison;
    // it comes before the close because sqlite3_close refuses while a statement is open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // 0xFF is a letter in both code pages, я in WINDOWS-1251 and ÿ in WINDOWS-1252, so this file
    // gives nothing to report.
    EXPECT_EQ(std::string::npos, said.find("not valid")) << said;
}

// Test names in gtest may hold only letters, digits and underscores, and the encoding names have
// hyphens, so they go through TestName.
INSTANTIATE_TEST_SUITE_P(Files, EncodedDatabase, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<EncodedFile>& info) { return TestName(info.param.encoding); });

// Bytes that are no text of the encoding are named when converting, and kept.
TEST(Encoding, ConversionReportsTextsNotValidInTheEncoding)
{
    ScratchDir dir;
    const std::string path = dir.File("mixed.db");
    WriteFile(path, MakeTestImage({{"CREATE TABLE t(a)", "t", {{1, {"ok"}}, {2, {"bad \x98"}}, {3, {"bad \x98 too"}}}}}));
    dbConnection connection(path);
    connection.SetEncoding(NamedEncoding("WINDOWS-1251"));
    std::vector<wxString> report;
    wxString error;
    ASSERT_TRUE(connection.ConvertToVersion3(dir.File("out.db"), false, false, report, error)) << dbBytes(error);
    const std::string said = JoinedLines(report);
    // WINDOWS-1251 assigns no character to 0x98, so rows 2 and 3 count and "ok" does not. The
    // report groups them by column with rowids as examples, and the conversion still succeeds.
    EXPECT_NE(std::string::npos,
              said.find("2 values are not valid WINDOWS-1251 and kept as stored:\n  t.a: 2 values, e.g. rowid 2, rowid 3\n"))
        << said;
}

} // namespace
