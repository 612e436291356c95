// Reading a damaged file for rescue, keeping whatever can be read (see rescue_open.h).
#include "db/v2/rescue/rescue_open.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/v2/btree/btree_page.h"
#include "db/v2/image/database_reader.h"
#include "db/v2/sql/index_columns.h"
#include "db/v2/records/index_key.h"
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"

namespace v2 {

namespace {

// Serves twice: LoadRescueImage returns it as its error, and MayRescue accepts it as the start of
// an open error.
const char kNotDatabase[] = "file is encrypted or is not a database";
constexpr size_t kFormatOffset = kMetaOffset + 4;  // meta value 1: the file format
constexpr size_t kRowsShown = 8;                   // rows an index lists are described up to this many

// The byte order in which page 2, the root of sqlite_master, reads as a sound
// b-tree page that is not all zeros; false when it reads so in neither.
bool OrderOfPage2(const std::vector<uint8_t>& bytes, ByteOrder& order)
{
    if (bytes.size() < 2 * kPageSize)
        return false;
    // Little-endian is tried first, so it wins if the page reads as sound in both orders.
    for (ByteOrder candidate : {ByteOrder::Little, ByteOrder::Big}) {
        PageLayout layout;
        ReadPageLayout(bytes.data() + kPageSize, candidate, layout);
        // An all-zero page says nothing about the byte order, so it is not taken as evidence of a
        // database.
        if (!layout.Zeroed() && PageProblem(layout, true, "page 2").empty()) {
            order = candidate;
            return true;
        }
    }
    return false;
}

std::string DescribeKeyField(const IndexKeyField& field)
{
    switch (field.kind) {
    case IndexKeyField::Kind::Null:
        return "NULL";
    case IndexKeyField::Kind::Number: {
        char text[32];
        // Fifteen significant digits without trailing zeros: 3 is shown as 3 and 0.5 as 0.5. The
        // longest result, with sign, point and a three-digit exponent, is 22 characters and fits
        // the buffer.
        std::snprintf(text, sizeof text, "%.15g", field.number);
        return text;
    }
    case IndexKeyField::Kind::Text:
        return QuoteText(field.text);
    }
    return "";
}

// The rowids of a table in the working copy.
std::set<int32_t> RowidsOf(sqlite3* db, const TableDef& table)
{
    std::set<int32_t> rowids;
    const std::string rowid = RowidName(table);
    std::string ignored;
    if (!rowid.empty())
        EachRow(db, "SELECT " + rowid + " FROM main." + QuoteName(table.name), ignored, [&](sqlite3_stmt* row) {
            // Narrowed to the 32 bits that ReadIndexKey gives, so that both sides compare as the
            // same type.
            rowids.insert(int32_t(sqlite3_column_int64(row, 0)));
            return true;
        });
    return rowids;
}

// Logs the rows that the index lists but its table, as loaded, does not hold.
void NoteRowsOnlyInIndex(const FileImage& image, sqlite3* db, const MasterRow& index, const TableDef& table,
                         DamageLog& log)
{
    const std::set<int32_t> kept = RowidsOf(db, table);
    std::vector<int> columns;
    // The columns serve to name the values in the report. A value with no column at its position
    // is shown under the name "?".
    IndexColumns(index, table, columns);
    // Its damage was logged when the file was loaded; this walk only reads what it can.
    PageUse use(image.PageCount());
    DamageLog ignored;
    BtreeReader reader(image, use, &ignored);
    std::vector<std::string> rows;
    std::vector<IndexKeyField> fields;
    std::string error;
    reader.Walk(index.rootPage, "index " + index.name, [&](const TreeEntry& entry, std::string&) {
        int32_t rowid = 0;
        // Passes over entries with bytes missing, keys that do not decode and rowids the table
        // still has. Returning true keeps the walk going, so one bad entry does not hide those
        // after it.
        if (entry.missing > 0 || !ReadIndexKey(std::string_view(reinterpret_cast<const char*>(entry.key), entry.keySize),
                                               fields, rowid)
            || kept.count(rowid) > 0)
            return true;
        std::string row = "rowid " + std::to_string(rowid);
        // Of ten such rows the first eight read like "rowid 7 (size = 3)", and the last two give
        // just the rowid.
        if (rows.size() < kRowsShown) {
            std::string values;
            for (size_t i = 0; i < fields.size(); ++i)
                values += (i ? ", " : "") + (i < columns.size() ? table.columns[size_t(columns[i])].name : "?") + " = "
                        + DescribeKeyField(fields[i]);
            row += " (" + values + ")";
        }
        rows.push_back(row);
        return true;
    }, error);
    // The log stays untouched when nothing was found, because FinishRescueReport takes an empty
    // log to mean that no damage was met.
    if (!rows.empty())
        log.RowsOnlyInIndex(index.name, table.name, rows);
}

} // namespace

// Two conditions must hold: the open failed because of what the file contains, told by how the
// message starts, and the file still looks like version 2, by its kind or, failing that, by its
// page 2. Changing one of the messages listed here without its source would stop rescue from being
// offered.
bool MayRescue(const std::string& path, const std::string& openError)
{
    bool fromContent = false;
    for (const char* start : {"database disk image is malformed", kNotDatabase, "unsupported file format",
                              "the file holds an unfinished change"})
        fromContent = fromContent || openError.compare(0, std::strlen(start), start) == 0;
    if (!fromContent)
        return false;
    if (DetectFileKind(path) == FileKind::Version2)
        return true;
    std::vector<uint8_t> start(2 * kPageSize);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file shorter than two pages fails here, as it has no whole page 2 to judge by.
    const bool read = pread(fd, start.data(), start.size(), 0) == ssize_t(start.size());
    close(fd);
    ByteOrder order;
    // The 16 bytes are the 15 characters and the zero byte that ends them. A version-3 file is
    // ruled out before page 2 is tried.
    return read && std::memcmp(start.data(), "SQLite format 3", 16) != 0 && OrderOfPage2(start, order);
}

// Mends the header in the bytes held in memory, then hands them to image.Load. The file itself is
// not touched, and each mend is noted in the log. Input shorter than a page goes to Load
// unchanged.
bool LoadRescueImage(std::vector<uint8_t>&& bytes, FileImage& image, DamageLog& log, std::string& error)
{
    if (bytes.size() >= 16 && std::memcmp(bytes.data(), "SQLite format 3", 16) == 0) {
        error = kNotDatabase;
        return false;
    }
    if (bytes.size() >= kPageSize) {
        uint8_t* header = bytes.data();
        const bool littleMagic = Get32(header + kMagicOffset, ByteOrder::Little) == kMagic;
        const bool bigMagic = Get32(header + kMagicOffset, ByteOrder::Big) == kMagic;
        // Little-endian is a placeholder when neither magic matches; OrderOfPage2 then sets the
        // order or the file is refused.
        ByteOrder order = bigMagic ? ByteOrder::Big : ByteOrder::Little;
        if (std::memcmp(header, kHeaderText, sizeof kHeaderText) != 0 || (!littleMagic && !bigMagic)) {
            // A readable magic settles the byte order even if the header text is damaged. Page 2
            // is consulted just when the magic is lost, and an intact header text alone is not
            // enough.
            if (!littleMagic && !bigMagic && !OrderOfPage2(bytes, order)) {
                error = kNotDatabase;
                return false;
            }
            std::memcpy(header, kHeaderText, sizeof kHeaderText);
            // Text and magic are both written whichever was damaged; the intact one is overwritten
            // with the same value.
            Put32(header + kMagicOffset, kMagic, order);
            log.Note(std::string("page 1: its header is damaged; the file is read as a ")
                     + (order == ByteOrder::Little ? "little" : "big") + "-endian version-2 file");
        }
        const int32_t format = int32_t(Get32(header + kFormatOffset, order));
        // Read as signed, so a field of four FF bytes is -1 and counts as unknown like one above
        // kFileFormat. Zero is let through as it is.
        if (format < 0 || format > kFileFormat) {
            Put32(header + kFormatOffset, uint32_t(kFileFormat), order);
            log.Note("page 1: it gives the unknown file format " + std::to_string(format) + ", read as format 4");
        }
    }
    return image.Load(std::move(bytes), error);
}

void NoteLeftJournal(const std::string& databasePath, DamageLog& log)
{
    const std::string journal = JournalPath(databasePath);
    struct stat info;
    // lstat looks at the name itself, so a symbolic link there is noted even if its target is
    // gone. Nothing is opened.
    if (lstat(journal.c_str(), &info) == 0)
        log.Note("the journal " + journal + " of a change another program did not finish is left as it is, not "
                 "played back: the file is shown as it is stored");
}

// Runs after loading, with report.master and the working copy in db already filled. The index
// comparison comes first since it can add to the log, and the verdict and the lines are drawn from
// the log afterwards.
void FinishRescueReport(const FileImage& image, sqlite3* db, DamageLog& log, LoadReport& report)
{
    size_t tables = 0;
    int64_t rows = 0;
    for (const MasterRow& row : report.master) {
        TableDef table;
        std::string ignored;
        if (row.type != "table" || !ParseTableDef(row.sql, table, ignored))
            continue;
        // count(*) gives one row even for an empty table, so loaded stays false just when the
        // query fails, as when the table did not make it into the working copy. An empty table
        // still counts as kept, with 0 rows.
        bool loaded = false;
        EachRow(db, "SELECT count(*) FROM main." + QuoteName(row.name), ignored, [&](sqlite3_stmt* count) {
            loaded = true;
            rows += sqlite3_column_int64(count, 0);
            return true;
        });
        tables += loaded ? 1 : 0;
        if (!loaded)
            continue;
        for (const MasterRow& index : report.master)
            if (index.type == "index" && SameName(index.tableName, row.name))
                NoteRowsOnlyInIndex(image, db, index, table, log);
    }
    // Must be taken before report.warnings is replaced below by the full list of lines, which is
    // never empty.
    const bool sound = log.Empty() && report.warnings.empty();
    std::vector<std::string> lines = {
        "Opened for rescue, read-only: neither the file nor its journal is written. Kept " + std::to_string(tables)
        + " tables with " + std::to_string(rows) + " rows." + (sound ? " No damage was met." : "")};
    TreeColumns columns;
    for (const MasterRow& row : report.master) {
        TableDef table;
        std::string ignored;
        if (row.type == "table" && row.hasSql && ParseTableDef(row.sql, table, ignored))
            for (const ColumnDef& column : table.columns)
                columns["table " + row.name].push_back(column.name);
    }
    const std::vector<std::string> lost = log.Lines(columns);
    // The summary stands first, then the damage, then the warnings from loading. Those are copied
    // in before the assignment overwrites them.
    lines.insert(lines.end(), lost.begin(), lost.end());
    lines.insert(lines.end(), report.warnings.begin(), report.warnings.end());
    report.warnings = std::move(lines);
    report.readOnly = true;
}

} // namespace v2
