/*
 * Converts a working copy into a version-3 database file and proves the result before it appears
 * under its final name. MakeCopy vacuums the database into a temporary file beside the target, has
 * it finished with the schema texts, and compares it with the source row by row. When texts must
 * be kept and some changed, the affected columns are declared TEXT and a second copy is made from
 * the start. Only a copy that passed is moved to the target path, and the report is then built
 * from the counts of that last comparison.
 */
#include "db/v2/convert_v3.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/v2/file_writer.h"
#include "db/v2/sql_query.h"
#include "db/v2/sql_tokenizer.h"
#include "db/v2/table_def.h"
#include "db/v2/version3_copy.h"

namespace v2 {

namespace {

// A limit on the examples only; ColumnChange::count goes on counting past it.
constexpr size_t kExamples = 3;  // examples of changed values per column

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// Gives a null connection, with error set, when the file cannot be opened.
Connection OpenCopy(const std::string& path, int flags, std::string& error)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. The text is copied into error before the close frees it.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
    }
    return Connection(db, &sqlite3_close);
}

// A new, empty file beside a path, removed with the object unless put in its place.
class FileBeside {
public:
    FileBeside() = default;
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;
    ~FileBeside()
    {
        // The path is empty when Make did not succeed or PutInPlace did, and then there is nothing
        // to remove. Otherwise the rollback journal SQLite may have left beside the file goes too.
        if (!m_path.empty()) {
            unlink(m_path.c_str());
            unlink((m_path + "-journal").c_str());
        }
    }

    bool Make(const std::string& path, std::string& error)
    {
        // The file shares the target's directory because neither rename nor link works across file
        // systems. mkstemp overwrites the X's in place, so it needs a buffer it can write to.
        std::string pattern = path + ".XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            error = "unable to make a file beside " + path + ": " + std::strerror(errno);
            return false;
        }
        // Only the name is needed from here on. The file stays behind empty, and VACUUM INTO
        // accepts an existing file only when it is empty.
        close(fd);
        m_path = pattern;
        return true;
    }

    const std::string& Path() const { return m_path; }

    // Renames the file to path: over a file there only when replace allows it.
    bool PutInPlace(const std::string& path, bool replace, std::string& error)
    {
        // link fails when path exists, so without replace a file that turned up after the caller's
        // first check is still not overwritten. rename would replace it silently.
        const bool done = replace ? rename(m_path.c_str(), path.c_str()) == 0
                                  : link(m_path.c_str(), path.c_str()) == 0 && unlink(m_path.c_str()) == 0;
        if (!done) {
            error = "unable to write " + path + ": " + std::strerror(errno);
            return false;
        }
        // Forgets the name, so that the destructor has nothing to delete.
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
};

// A value as SQL writes it, for the report.
std::string Literal(sqlite3_stmt* row, int column)
{
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_TEXT:
        return QuoteText(ColumnText(row, column));
    case SQLITE_BLOB: {
        static const char kHex[] = "0123456789ABCDEF";
        const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
        std::string out = "X'";
        // Each byte gives two digits, high half first: 79 is 4 * 16 + 15 and becomes 4F.
        for (int i = 0; i < sqlite3_column_bytes(row, column); ++i)
            out += std::string(1, kHex[bytes[i] >> 4]) + kHex[bytes[i] & 15];
        return out + "'";
    }
    default:
        return ColumnText(row, column);
    }
}

bool SameValue(sqlite3_stmt* a, int ca, sqlite3_stmt* b, int cb)
{
    const bool nullA = sqlite3_column_type(a, ca) == SQLITE_NULL, nullB = sqlite3_column_type(b, cb) == SQLITE_NULL;
    if (nullA || nullB)
        return nullA == nullB;
    return sqlite3_column_bytes(a, ca) == sqlite3_column_bytes(b, cb)
        && std::memcmp(sqlite3_column_text(a, ca), sqlite3_column_text(b, cb), size_t(sqlite3_column_bytes(a, ca))) == 0;
}

// The values of one column whose text the copy changed.
struct ColumnChange {
    // Repeated from the map key and the result set so that the report needs no schema lookup.
    std::string table, column;
    size_t count = 0;
    std::vector<std::string> examples;
};

// What one run of Compare found. The totals cover every row and value visited, the map only the
// columns where a text differed.
struct Comparison {
    size_t rows = 0, values = 0;
    // The position counts from 0 without the rowid, so it can index TableDef::columns directly
    // when types are replaced.
    std::map<std::pair<std::string, int>, ColumnChange> changes;  // by table and column position
};

// What SQLite 3 stores for a text under a declared type, to tell a changed value
// from a wrong one.
class Affinity {
public:
    // Must succeed before Matches is called, which creates its tables in this database.
    bool Open(std::string& error)
    {
        m_db = OpenCopy(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, error);
        return m_db != nullptr;
    }

    // Whether the copy's value (row, column) is what storing text under type gives.
    bool Matches(const std::string& type, const std::string& text, sqlite3_stmt* row, int column, std::string& error)
    {
        // One table and one prepared INSERT serve each distinct type, made when the type first
        // comes up. The lookup has already added the map entry, so size() is 1 for the first type
        // and 2 for the second, giving the tables t1 and t2.
        std::unique_ptr<PreparedQuery>& query = m_queries[type];
        if (!query) {
            query.reset(new PreparedQuery);
            const std::string table = QuoteName("t" + std::to_string(m_queries.size()));
            if (!ExecSql(m_db.get(), "CREATE TABLE " + table + "(v " + type + ")", error)
                || !query->Prepare(m_db.get(), "INSERT INTO " + table + " VALUES(?) RETURNING v", error))
                return false;
        }
        sqlite3_stmt* statement = query->Get();
        sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        // RETURNING makes the INSERT yield a row, so success is SQLITE_ROW here and not
        // SQLITE_DONE.
        const bool stepped = sqlite3_step(statement) == SQLITE_ROW;
        // The types are compared as well, because SameValue would let the text 7 pass for the
        // integer 7.
        const bool same = stepped && sqlite3_column_type(statement, 0) == sqlite3_column_type(row, column)
            && SameValue(statement, 0, row, column);
        // error is set only when the statement failed. On a plain mismatch it stays as it was, and
        // Compare tells the two cases apart by that.
        if (!stepped)
            error = sqlite3_errmsg(m_db.get());
        // Resetting ends the life of the column values, so it has to follow the comparison.
        sqlite3_reset(statement);
        return same;
    }

private:
    Connection m_db{nullptr, &sqlite3_close};
    std::map<std::string, std::unique_ptr<PreparedQuery>> m_queries;
};

// The name by which SQL reaches the rowid of a table with these columns.
std::string RowidName(const TableDef& table)
{
    // A column with one of these names hides the rowid behind it, so the first name no column uses
    // is taken: a table with a column _rowid_ is read through rowid.
    for (const char* candidate : {"_rowid_", "rowid", "oid"}) {
        bool taken = false;
        for (const ColumnDef& column : table.columns)
            taken = taken || SameName(column.name, candidate);
        if (!taken)
            return candidate;
    }
    // With all three names taken, an INTEGER PRIMARY KEY column still is the rowid. Without one
    // the result is empty, and the SELECT that Compare builds from it fails to prepare.
    return table.integerPrimaryKey >= 0 ? QuoteName(table.columns[size_t(table.integerPrimaryKey)].name) : "";
}

// Compares every row of every table of the copy with the working copy: the same
// rows under the same rowids; a value whose text differs must be what SQLite 3
// makes of the stored text under the column's type in the copy.
bool Compare(sqlite3* db, sqlite3* copy, const std::vector<WorkingObject>& objects, Comparison& result,
             std::string& error)
{
    Affinity affinity;
    if (!affinity.Open(error))
        return false;
    for (const WorkingObject& object : objects) {
        TableDef table;
        std::string ignored;
        if (object.type != "table" || !ParseTableDef(object.sql, table, ignored))
            continue;
        const std::string rowid = RowidName(table);
        // The same order on both sides lets one pass pair the rows. The main qualifier keeps a
        // temporary table of the same name from being read instead.
        const std::string sql = "SELECT " + rowid + ", * FROM main." + QuoteName(object.name) + " ORDER BY " + rowid;
        PreparedQuery source, target;
        if (!source.Prepare(db, sql, error) || !target.Prepare(copy, sql, error))
            return false;
        sqlite3_stmt* from = source.Get();
        sqlite3_stmt* to = target.Get();
        for (;;) {
            // Both statements advance together, so each round looks at the same position in both
            // files.
            const int a = sqlite3_step(from), b = sqlite3_step(to);
            if (a == SQLITE_DONE && b == SQLITE_DONE)
                break;
            if (a != SQLITE_ROW || b != SQLITE_ROW) {
                error = a == SQLITE_ROW || b == SQLITE_ROW ? "table " + object.name + " has another number of rows in the copy"
                                                         : sqlite3_errmsg(a != SQLITE_ROW ? db : copy);
                return false;
            }
            // Rowids are checked before values, so a lost row shows where it is missing: with 1,
            // 2, 3 against 1, 3 the second round finds 2 and 3.
            if (sqlite3_column_int64(from, 0) != sqlite3_column_int64(to, 0)) {
                error = "row " + ColumnText(from, 0) + " of table " + object.name + " has another rowid in the copy";
                return false;
            }
            ++result.rows;
            // Column 0 is the rowid that was put in front of the star.
            for (int c = 1; c < sqlite3_column_count(from); ++c) {
                ++result.values;
                if (SameValue(from, c, to, c))
                    continue;
                // Taken from the copy, so a column that was redeclared TEXT is judged as TEXT. It
                // is null for a column without a type, which becomes an empty type below.
                const char* type = sqlite3_column_decltype(to, c);
                std::string problem;
                // A NULL has no text that could be converted, so any other value in its place is
                // an error. For the rest, the difference must be exactly what the type causes.
                if (sqlite3_column_type(from, c) == SQLITE_NULL
                    || !affinity.Matches(type ? type : "", ColumnText(from, c), to, c, problem)) {
                    error = !problem.empty() ? problem
                                             : "row " + ColumnText(from, 0) + " of table " + object.name + " holds "
                                                   + Literal(to, c) + " in the copy for " + Literal(from, c);
                    return false;
                }
                // The first change in a column creates its entry; later ones add to it.
                ColumnChange& change = result.changes[{object.name, c - 1}];
                change.table = object.name;
                change.column = sqlite3_column_name(from, c);
                if (++change.count <= kExamples)
                    change.examples.push_back(Literal(from, c) + " -> " + Literal(to, c));
            }
        }
    }
    return true;
}

// Makes the version-3 copy of objects at a new file beside path and compares it.
bool MakeCopy(sqlite3* db, const std::vector<WorkingObject>& objects, const std::vector<WorkingObject>& working,
              const std::string& path, FileBeside& file, std::vector<std::string>& leftOut, Comparison& result,
              std::string& error)
{
    // The order matters: VACUUM INTO needs the empty file that Make leaves, and FinishVersion3Copy
    // needs the database that VACUUM wrote. The first failure skips the rest, and the caller's
    // FileBeside removes the file.
    if (!file.Make(path, error) || !ExecSql(db, "VACUUM INTO " + QuoteText(file.Path()), error)
        || !FinishVersion3Copy(file.Path(), objects, working, error, &leftOut))
        return false;
    // Opened only after finishing, and read-only, so that comparing cannot alter the file. The
    // connection closes on return, before the caller moves the file.
    Connection copy = OpenCopy(file.Path(), SQLITE_OPEN_READONLY, error);
    return copy && Compare(db, copy.get(), objects, result, error);
}

// The table's 2.8 text with the declared types of the columns given replaced by TEXT.
std::string WithTextTypes(const std::string& sql, const TableDef& table, const std::set<int>& columns,
                          std::vector<std::string>& changed)
{
    std::string out = sql;
    // Works from the last column to the first, because a replacement of another length shifts all
    // that follows it. In CREATE TABLE t(a INTEGER, b REAL) the types start at 17 and 28;
    // replacing INTEGER first would move REAL to 25 and make its offset wrong.
    for (auto c = columns.rbegin(); c != columns.rend(); ++c) {
        const ColumnDef& column = table.columns[size_t(*c)];
        out.replace(column.typeOffset, column.declaredType.size(), "TEXT");
    }
    // A second pass, forwards, lists the changes in the order of the table's columns.
    for (int c : columns)
        changed.push_back(table.name + "." + table.columns[size_t(c)].name + ": "
                          + table.columns[size_t(c)].declaredType + " -> TEXT");
    return out;
}

std::string Count(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

bool ConvertToVersion3(sqlite3* db, const std::map<std::string, std::string>& texts, const std::string& path,
                       const ConvertOptions& options, std::vector<std::string>& report, std::string& error)
{
    report.clear();
    struct stat info;
    // An early answer that saves the work of copying. PutInPlace makes the decision that counts.
    if (!options.replace && stat(path.c_str(), &info) == 0) {
        error = path + " already exists";
        return false;
    }
    // Autocommit is off while a transaction is open, and VACUUM cannot run inside one.
    if (!sqlite3_get_autocommit(db)) {
        error = "cannot convert from within a transaction";
        return false;
    }
    // objects is read with the caller's texts and working without them. Only objects is edited
    // below when types change.
    std::vector<WorkingObject> objects, working;
    if (!ReadWorkingObjects(db, &texts, objects, error) || !ReadWorkingObjects(db, nullptr, working, error))
        return false;

    // Both live until the function returns, so each way out removes whatever file was not put in
    // place.
    FileBeside first, second;
    FileBeside* made = &first;
    std::vector<std::string> leftOut;
    Comparison compared;
    if (!MakeCopy(db, objects, working, path, first, leftOut, compared, error))
        return false;
    std::vector<std::string> changedTypes;
    if (options.keepTexts && !compared.changes.empty()) {
        // Again, with TEXT for every column where a value changed.
        for (WorkingObject& object : objects) {
            // Being a set, it hands WithTextTypes the positions in ascending order without
            // duplicates, which its backward replacement relies on.
            std::set<int> columns;
            for (const auto& change : compared.changes)
                if (change.first.first == object.name)
                    columns.insert(change.first.second);
            TableDef table;
            std::string ignored;
            if (object.type == "table" && !columns.empty() && ParseTableDef(object.sql, table, ignored))
                object.sql = WithTextTypes(object.sql, table, columns, changedTypes);
        }
        // Starts again from zero, or the report would count the rows and values of both copies.
        compared = Comparison();
        made = &second;
        if (!MakeCopy(db, objects, working, path, second, leftOut, compared, error))
            return false;
        // A TEXT column keeps a text as it is, so nothing should differ now. If something does,
        // the conversion ends with the target still untouched.
        if (!compared.changes.empty()) {
            error = "the copy still changes values of " + compared.changes.begin()->second.table + "."
                  + compared.changes.begin()->second.column;
            return false;
        }
    }
    // The first step that touches the target path; all before it worked on the files beside it.
    if (!made->PutInPlace(path, options.replace, error))
        return false;

    size_t counts[4] = {};
    const char* kinds[4] = {"table", "index", "view", "trigger"};
    for (const WorkingObject& object : objects)
        for (int k = 0; k < 4; ++k)
            counts[k] += object.type == kinds[k]
                && std::find(leftOut.begin(), leftOut.end(), object.type + " " + object.name) == leftOut.end();
    report.push_back("Wrote the version-3 file " + path + ": " + Count(counts[0], "table", "tables") + ", "
                     + Count(counts[1], "index", "indexes") + ", " + Count(counts[2], "view", "views") + ", "
                     + Count(counts[3], "trigger", "triggers") + ", " + Count(compared.rows, "row", "rows") + ".");
    for (const std::string& object : leftOut)
        report.push_back("Left out, since SQLite 3 cannot read its text: " + object + ".");
    if (options.keepTexts) {
        report.push_back(changedTypes.empty() ? "No declared type had to change for every value to keep its text."
                                              : "Declared types changed so that every value keeps its text:");
        for (const std::string& line : changedTypes)
            report.push_back("  " + line);
    } else {
        // Adds up the full counts per column, not the examples, of which there are at most three
        // each.
        size_t changed = 0;
        for (const auto& change : compared.changes)
            changed += change.second.count;
        report.push_back(compared.changes.empty()
                             ? "No value changes its text."
                             : Count(changed, "value changes its text", "values change their texts")
                                   + " as SQLite 3 stores them under their columns' types:");
        for (const auto& change : compared.changes) {
            std::string line = "  " + change.second.table + "." + change.second.column + ": "
                             + Count(change.second.count, "value", "values") + ", e.g. ";
            for (size_t i = 0; i < change.second.examples.size(); ++i)
                line += (i ? ", " : "") + change.second.examples[i];
            report.push_back(line);
        }
    }
    report.push_back("Checked: every table has its rows under the same rowids, all "
                     + Count(compared.values, "value was", "values were") + " compared"
                     + (options.keepTexts || compared.changes.empty() ? " and each is its stored text"
                                                                      : " and each is its stored text or what SQLite 3 "
                                                                        "makes of it")
                     + ", and SQLite 3's integrity check passes.");
    return true;
}

} // namespace v2
