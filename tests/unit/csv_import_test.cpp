// Reading CSV text and importing it into tables: what is stored, and that a fault or a
// cancel leaves the file as it was.
#include <gtest/gtest.h>
#include <sstream>

#include "db/connection.h"
#include "db/csv_import.h"
#include "db/csv_reader.h"
#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"
#include "grid/row_export.h"
#include "test_support.h"

namespace {

// The records of text: fields between "|", a quoted one in brackets, records between " ; ".
std::string Records(const std::string& text, dbCsvFormat format = {}, const std::string& encodingName = "")
{
    std::istringstream in(text);
    dbCsvReader reader(in, format, NamedEncoding(encodingName));
    std::vector<dbCsvField> fields;
    std::string out;
    for (bool first = true; reader.Next(fields); first = false) {
        out += first ? "" : " ; ";
        for (size_t i = 0; i < fields.size(); ++i)
            out += (i ? "|" : "") + (fields[i].m_quoted ? "[" + fields[i].m_text + "]" : fields[i].m_text);
    }
    return reader.GetError().empty() ? out : out + " ! " + reader.GetError();
}

dbImportOutcome Import(dbConnection& connection, const std::string& csv, dbCsvImportOptions options,
                       std::string& error, const dbImportProgress& progress = {})
{
    std::istringstream in(csv);
    long long rows = 0;
    dbLock lock(&connection);
    return ImportCsv(lock.GetDatabase(), in, csv.size(), options, progress, rows, error);
}

dbCsvImportOptions Into(const char* table, bool newTable, bool header = true)
{
    dbCsvImportOptions options;
    options.m_table = table;
    options.m_newTable = newTable;
    options.m_header = header;
    return options;
}

} // namespace

TEST(CsvReader, ReadsQuotingAndLineEnds)
{
    const dbCsvFormat semicolon{';', '"'};
    const dbCsvFormat unquoted{'\t', '\0'};
    const struct {
        const char* text;
        dbCsvFormat format;
        const char* records;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {}, "a|b ; c|d"},
        {"a,b\nc,d", {}, "a|b ; c|d"},                 // LF, and no line break at the end
        {"a,b\rc,d\r", {}, "a|b ; c|d"},               // a lone CR
        {"\xEF\xBB\xBF" "a,b\n", {}, "a|b"},           // the byte order mark is no part of the first name
        {"\xEF\xBB" "a\n", {}, "\xEF\xBB" "a"},        // the start of one is
        {",\"\",x\n", {}, "|[]|x"},                     // empty, empty in quotes
        {"\"a,b\",\"say \"\"hi\"\"\"\n", {}, "[a,b]|[say \"hi\"]"},
        {"\"two\r\nlines\",\"and\nthis\"\r\nnext\r\n", {}, "[two\r\nlines]|[and\nthis] ; next"},
        {"ab\"c,d\"\n", {}, "ab\"c|d\""},              // a quote inside an unquoted value is a character
        {"\n\na\n", {}, " ;  ; a"},                     // blank lines are records of one empty field
        {"a;\"b;c\"\n", semicolon, "a|[b;c]"},
        {"\"a\"\t\"b\n", unquoted, "\"a\"|\"b"},
        {"", {}, ""},
        {"a,\"open\nstill open", {}, " ! line 1, column 2: the quoted value that starts here is never closed"},
        {"a\nb,\"x\"y\n", {}, "a ! line 2, column 2: text after the closing quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.records, Records(c.text, c.format));
    }
}

TEST(CsvReader, CarriageReturnAndLineFeedStayOneLineBreakAcrossItsBuffer)
{
    // The buffer of 1 MB ends between the CR and the LF; a mark is split the same way.
    const std::string first(1024 * 1024 - 3, 'x');
    EXPECT_EQ(first + "|y ; z", Records(first + ",y\r\nz\r\n"));
}

TEST(CsvReader, ReadsTheEncodingChosenIntoUtf8)
{
    // "Привет,мир" in Windows-1251; a byte order mark says UTF-8 whatever was chosen.
    EXPECT_EQ("Привет|мир", Records("\xCF\xF0\xE8\xE2\xE5\xF2,\xEC\xE8\xF0\n", {}, "WINDOWS-1251"));
    EXPECT_EQ("é", Records("\xEF\xBB\xBF\xC3\xA9\n", {}, "WINDOWS-1251"));
    // By default a byte that is no UTF-8 stays what it is.
    EXPECT_EQ("caf\xE9", Records("caf\xE9\n"));
}

enum class FileKind { Version3, Version2 };

class CsvImport : public ::testing::TestWithParam<FileKind> {
protected:
    void SetUp() override
    {
        const char* schema = "CREATE TABLE people(name text, age integer); CREATE UNIQUE INDEX names ON people(name);"
                             "INSERT INTO people VALUES('Ann', 30);";
        if (GetParam() == FileKind::Version3) {
            MakeVersion3Database(m_path, schema);
        } else {
            dbConnection maker(dbText(m_path));
            EXPECT_EQ("", QueryRows(maker, schema));
        }
        ASSERT_TRUE(m_connection.Open(dbText(m_path))) << m_connection.GetError();
        m_before = ReadFile(m_path);
    }

    ScratchDir m_dir;
    std::string m_path = m_dir.File("t.db");
    dbConnection m_connection{""};
    std::string m_before;
};

std::string KindName(const ::testing::TestParamInfo<FileKind>& info)
{
    const char* const names[] = {"Version3", "Version2"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Files, CsvImport,
                         ::testing::Values(FileKind::Version3, FileKind::Version2), KindName);

TEST_P(CsvImport, ReadsBackWhatTheExportWrites)
{
    const char* values[] = {"plain", "", "say \"hi\"", "a,b;c", "two\r\nlines\nand\rmore", "Zürich øre 日本",
                            " spaced ", "007"};
    ASSERT_EQ("", QueryRows(m_connection, "CREATE TABLE vals(a, b text)"));
    int rowid = 0;
    for (const char* value : values) {
        ++rowid;
        EXPECT_EQ("", QueryRows(m_connection, "INSERT INTO vals VALUES(" + dbBytes(QuoteSqlText(dbText(value))) + ", NULL)"));
        EXPECT_EQ("", QueryRows(m_connection, "INSERT INTO vals VALUES(NULL, " + dbBytes(QuoteSqlText(dbText(value))) + ")"));
    }
    const std::string csv = m_dir.File("vals.csv");
    dbExportProgress exported;
    wxString exportError;
    ASSERT_TRUE(ExportRows(&m_connection, "SELECT * FROM vals", "", dbText(csv), {OutputMode::Csv, ','}, exported,
                           exportError)) << exportError;

    dbCsvImportOptions options = Into("back", true);
    options.m_emptyIsNull = true;
    std::string error;
    ASSERT_EQ(dbImportOutcome::Imported, Import(m_connection, ReadFile(csv), options, error)) << error;
    // Every value, NULL or text, in the same row.
    const std::string stored = QueryRows(m_connection, "SELECT rowid, quote(a), quote(b) FROM vals");
    EXPECT_EQ("16", QueryRows(m_connection, "SELECT count(*) FROM back"));
    EXPECT_EQ(stored, QueryRows(m_connection, "SELECT rowid, quote(a), quote(b) FROM back"));
}

TEST_P(CsvImport, GoesIntoAnExistingTableByPosition)
{
    std::string error;
    // The header's names are skipped, not matched; a blank line is no row of two columns.
    ASSERT_EQ(dbImportOutcome::Imported,
              Import(m_connection, "x,y\r\nBob,41\r\n\r\n\"Cy, Jr\",\r\n", Into("people", false), error)) << error;
    EXPECT_EQ("Ann|30 ; Bob|41 ; Cy, Jr|", QueryRows(m_connection, "SELECT name, age FROM people ORDER BY rowid"));

    // In a table of one column a blank line is the row of an empty value, or of NULL.
    ASSERT_EQ("", QueryRows(m_connection, "CREATE TABLE one(v)"));
    dbCsvImportOptions nulls = Into("one", false, false);
    nulls.m_emptyIsNull = true;
    ASSERT_EQ(dbImportOutcome::Imported, Import(m_connection, "a\n\n\"\"\n", nulls, error)) << error;
    EXPECT_EQ("'a' ; NULL ; ''", QueryRows(m_connection, "SELECT quote(v) FROM one ORDER BY rowid"));
}

TEST_P(CsvImport, AFaultOrACancelLeavesTheFileAsItWas)
{
    std::string rows;
    for (int i = 0; i < 600; ++i)
        rows += "name" + std::to_string(i) + "," + std::to_string(i) + "\n";
    const struct {
        std::string csv;
        bool newTable;
        const char* error;  // empty: cancelled
    } cases[] = {
        {"n,a\n" + rows + "late,1,extra\n", false, "line 602, column 3: the line has 3 values, people has 2 columns"},
        {"n,a\n" + rows + "short\n", true, "line 602, column 2: the line has 1 value, fresh has 2 columns: none for a"},
        {"n,a\n" + rows + "Ann,1\n", false, "line 602: "},  // the unique index refuses it
        {"n,a\n" + rows + "\"open,1\n", true, "line 602, column 1: the quoted value that starts here is never closed"},
        {"n,a\n" + rows, true, ""},
        {"n,a\n" + rows, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        int reports = 0;
        // Cancel comes at the second report, with rows stored already.
        const dbImportProgress progress{[&](const std::string&, uint64_t, uint64_t) { return ++reports < 2; }, {}};
        std::string error;
        const dbImportOutcome outcome =
            Import(m_connection, c.csv, Into(c.newTable ? "fresh" : "people", c.newTable), error,
                   *c.error ? dbImportProgress{} : progress);
        if (*c.error) {
            EXPECT_EQ(dbImportOutcome::Failed, outcome);
            EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
        } else {
            EXPECT_EQ(dbImportOutcome::Cancelled, outcome);
        }
        EXPECT_FALSE(m_connection.InTransaction());
        EXPECT_EQ("Ann|30", QueryRows(m_connection, "SELECT * FROM people"));
        EXPECT_EQ("people", QueryRows(m_connection, "SELECT name FROM sqlite_master WHERE type = 'table'"));
        EXPECT_EQ(m_before, ReadFile(m_path));
    }
}

TEST_P(CsvImport, RefusesWhatItCouldNotUndo)
{
    std::string error;
    EXPECT_EQ(dbImportOutcome::Failed, Import(m_connection, "a\n1\n", Into("people", true), error));
    EXPECT_EQ("a table called people exists already", error);
    EXPECT_EQ(dbImportOutcome::Failed, Import(m_connection, "a\n1\n", Into("nobody", false), error));
    EXPECT_EQ("there is no table called nobody", error);
    EXPECT_EQ("", QueryRows(m_connection, "BEGIN"));
    EXPECT_EQ(dbImportOutcome::Failed, Import(m_connection, "a,b\n1,2\n", Into("people", false), error));
    EXPECT_EQ("a transaction is open: commit it or roll it back before importing", error);
    EXPECT_EQ("", QueryRows(m_connection, "ROLLBACK"));
    EXPECT_EQ(m_before, ReadFile(m_path));
}
