// Importing CSV text into a table: File > Import CSV and tabulon-sql --import.
//
// Every field is stored as the text read (a version-2 file keeps it as it is, a
// version-3 file applies the column's type as SQLite 3 does), through INSERT
// statements on the database, all in one transaction: the table gets every row or,
// on a fault or a cancel, the file stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "db/csv_reader.h"
#include "db/v2/store/store.h"

class dbDatabase;

struct dbCsvImportOptions {
    dbCsvFormat m_format;
    std::string m_encoding;      // of the CSV text, as iconv names it; empty: UTF-8
    bool m_header = true;        // the first line holds the column names
    bool m_emptyIsNull = false;  // an empty field outside quotes is NULL, not an empty text
    std::string m_table;
    bool m_newTable = true;      // made with one column per field of the first line
    std::string m_columnType;       // the declared type of a new table's columns; empty: none
};

enum class dbImportOutcome { Imported, Failed, Cancelled };

// Whoever shows the import's progress: m_report hears how far the reading is every few
// hundred rows (and, through the database's own progress, while each statement runs); a false
// answer cancels. The commit, which writes a version-2 file back, cannot stop:
// m_beforeCommit is called before it.
struct dbImportProgress {
    v2::ProgressReport m_report;
    std::function<void()> m_beforeCommit;
};

// The declared types a new table's columns may be given.
const std::vector<std::string>& ImportColumnTypes();

// Imports the CSV text of in (of totalBytes, for the progress) into the database.
// rows: how many rows were imported. Failed: error says
// why, with the line and column of the CSV text where one is to blame. An open
// transaction is an error: the import must be able to undo all it did.
dbImportOutcome ImportCsv(dbDatabase& database, std::istream& in, uint64_t totalBytes,
                          const dbCsvImportOptions& options, const dbImportProgress& progress, long long& rows,
                          std::string& error);

// The columns of the table or view called table, as its rows name them; false when
// there is none the database can read.
bool ImportTableColumns(dbDatabase& database, const std::string& table, std::vector<std::string>& columns);

struct dbCsvRecord {
    long long m_line = 0;  // where it starts in the text, from 1
    std::vector<dbCsvField> m_fields;
};

// The first maxRows records as the import reads them, for a preview; false, with the
// fault, when the text breaks off before (rows then holds those before the fault).
// byteOrderMark: the text starts with one (and is read as UTF-8).
bool PreviewCsv(std::istream& in, const dbCsvFormat& format, const dbEncoding& encoding, size_t maxRows,
                std::vector<dbCsvRecord>& rows, bool& byteOrderMark, std::string& error);

// Why a record cannot be a row of table, whose columns are named: its number of values
// differs (the line and column named); empty when it can.
std::string RowCountProblem(const dbCsvRecord& record, const std::string& table,
                            const std::vector<std::string>& columns);

// The delimiter a file's first line most likely uses: a tab or a semicolon where it
// has more of them than commas, else the comma.
char GuessCsvDelimiter(std::istream& in);

// The names of a new table's columns: the header's fields (an empty one, and all of
// them without a header, as column1, column2...).
std::vector<std::string> ImportColumnNames(const std::vector<dbCsvField>& first, bool header);
