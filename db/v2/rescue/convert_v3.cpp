// Converting a version-2 database into a checked new version-3 file (see convert_v3.h).
#include "db/v2/rescue/convert_v3.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/v2/translate/working_objects.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"
#include "db/v2/rescue/version3_copy.h"

namespace v2 {

namespace {

constexpr size_t kExamples = 3;  // examples of changed values per column

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Connection OpenCopy(const std::string& path, int flags, std::string& error)
{
    sqlite3* db = nullptr;
    // SQLite usually hands back a connection even when opening fails. It carries the message and
    // still has to be closed; it is null only when there was no memory for it.
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
    }
    // After a failure this holds null, for which unique_ptr does not call the closer, so callers
    // can simply test it.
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
        if (!m_path.empty()) {
            unlink(m_path.c_str());
            // SQLite names its rollback journal after the database file, so an interrupted write
            // could leave one beside it.
            unlink((m_path + "-journal").c_str());
        }
    }

    bool Make(const std::string& path, std::string& error)
    {
        // The temporary name differs from path only in its suffix, so both are in one directory
        // and PutInPlace can rename or link without copying data.
        std::string pattern = path + ".XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            error = "unable to make a file beside " + path + ": " + std::strerror(errno);
            return false;
        }
        // A new file's permissions, not those of a temporary one.
        const mode_t mask = umask(0);
        // The mask can only be read by setting another, so it is put back at once. mkstemp creates
        // the file for its owner alone; with a mask of 022 the file gets 0644 instead.
        umask(mask);
        const bool permitted = fchmod(fd, 0666 & ~mask) == 0;
        close(fd);
        if (!permitted) {
            error = "unable to make a file beside " + path + ": " + std::strerror(errno);
            // m_path is not set yet, so the destructor would not remove this file.
            unlink(pattern.c_str());
            return false;
        }
        // From here on the object owns the file and the destructor deletes it.
        m_path = pattern;
        return true;
    }

    const std::string& Path() const { return m_path; }

    // Renames the file to path: over a file there only when replace allows it.
    bool PutInPlace(const std::string& path, bool replace, std::string& error)
    {
        // rename replaces an existing file in one step, so path holds either the old file or the
        // complete new one. link fails when path exists, which also covers a file that appeared
        // there after ConvertToVersion3 looked.
        const bool done = replace ? rename(m_path.c_str(), path.c_str()) == 0
                                  : link(m_path.c_str(), path.c_str()) == 0 && unlink(m_path.c_str()) == 0;
        if (!done) {
            error = "unable to write " + path + ": " + std::strerror(errno);
            return false;
        }
        // An empty path tells the destructor that there is nothing left to delete.
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
};

bool SameValue(sqlite3_stmt* a, int ca, sqlite3_stmt* b, int cb)
{
    // NULL equals only NULL. It is settled first because a NULL has no text to compare and would
    // otherwise look like an empty one.
    const bool nullA = sqlite3_column_type(a, ca) == SQLITE_NULL, nullB = sqlite3_column_type(b, cb) == SQLITE_NULL;
    if (nullA || nullB)
        return nullA == nullB;
    // Both sides are compared as text by length and bytes, so the integer 7 and the text '7' are
    // the same here. A caller for whom the storage class matters must compare that itself.
    return sqlite3_column_bytes(a, ca) == sqlite3_column_bytes(b, cb)
        && std::memcmp(sqlite3_column_text(a, ca), sqlite3_column_text(b, cb), size_t(sqlite3_column_bytes(a, ca))) == 0;
}

// The values of one column whose text the copy changed, or that are no text of the
// encoding; names and texts as they are shown, in UTF-8.
struct ColumnValues {
    // count covers every value noted, while examples stops at kExamples.
    std::string table, column;
    size_t count = 0;
    std::vector<std::string> examples;
};

struct Comparison {
    size_t rows = 0, values = 0;
    std::map<std::pair<std::string, int>, ColumnValues> changes;  // by table and column position
    std::map<std::pair<std::string, int>, ColumnValues> invalid;  // texts not valid in the encoding
};

// How the stored texts read in the copy.
class Recoding {
public:
    // Only a reference is kept, so the options must outlive this object.
    explicit Recoding(const ConvertOptions& options) : m_options(options) {}

    // The text as the copy holds it, and whether it is valid in the encoding.
    bool Copied(const std::string& stored, std::string& copied) const
    {
        std::string utf8;
        // Without a toUtf8 function every text counts as valid. Asking for recode therefore
        // requires one, since utf8 would otherwise stay empty.
        const bool valid = !m_options.toUtf8 || m_options.toUtf8(stored, utf8);
        copied = m_options.recode ? utf8 : stored;
        return valid;
    }
    // The text as the report shows it.
    std::string Shown(const std::string& stored) const
    {
        std::string utf8;
        if (m_options.toUtf8)
            m_options.toUtf8(stored, utf8);
        return m_options.toUtf8 ? utf8 : stored;
    }

private:
    const ConvertOptions& m_options;
};

// What SQLite 3 stores for a text under a declared type, to tell a changed value
// from a wrong one.
class Affinity {
public:
    bool Open(std::string& error)
    {
        m_db = OpenCopy(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, error);
        return m_db != nullptr;
    }

    // Whether the copy's value (row, column) is what storing text under type gives.
    bool Matches(const std::string& type, const std::string& text, sqlite3_stmt* row, int column, std::string& error)
    {
        // Each distinct declared type gets one table and one prepared INSERT, reused for every
        // later value. The lookup has already added the entry when the table is named, so the
        // first table is t1.
        std::unique_ptr<PreparedQuery>& query = m_queries[type];
        if (!query) {
            query.reset(new PreparedQuery);
            const std::string table = QuoteName("t" + std::to_string(m_queries.size()));
            // The type goes in unquoted because it has to be read as a declaration; an empty one
            // declares a column without a type. RETURNING gives the value after the column's
            // affinity has been applied: the text '007' under INTEGER comes back as the integer 7.
            if (!ExecSql(m_db.get(), "CREATE TABLE " + table + "(v " + type + ")", error)
                || !query->Prepare(m_db.get(), "INSERT INTO " + table + " VALUES(?) RETURNING v", error))
                return false;
        }
        sqlite3_stmt* statement = query->Get();
        sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        const bool stepped = sqlite3_step(statement) == SQLITE_ROW;
        // The storage class is compared as well, since SameValue alone would accept the text '7'
        // where SQLite 3 stores the integer 7.
        const bool same = stepped && sqlite3_column_type(statement, 0) == sqlite3_column_type(row, column)
            && SameValue(statement, 0, row, column);
        // A false result with an error means that SQLite failed; a false result with an empty
        // error means that the values differ. Compare words its message by this.
        if (!stepped)
            error = sqlite3_errmsg(m_db.get());
        // Makes the statement ready for the next value, so the row must not be read after this.
        sqlite3_reset(statement);
        return same;
    }

private:
    Connection m_db{nullptr, &sqlite3_close};
    std::map<std::string, std::unique_ptr<PreparedQuery>> m_queries;
};

void Note(std::map<std::pair<std::string, int>, ColumnValues>& notes, const std::string& table, int column,
          const std::string& shownTable, const std::string& columnName, const std::string& example)
{
    // The first note for a column creates its entry with a count of 0. The key uses the stored
    // table name, which ConvertToVersion3 later matches against the objects; the names shown are
    // for the report only.
    ColumnValues& values = notes[{table, column}];
    values.table = shownTable;
    values.column = columnName;
    if (++values.count <= kExamples)
        values.examples.push_back(example);
}

// Compares every row of every table of the copy with the working copy: the same
// rows under the same rowids; a value whose text differs from the stored one (read
// in the encoding) must be what SQLite 3 makes of it under the column's type there.
bool Compare(sqlite3* db, sqlite3* copy, const std::vector<WorkingObject>& objects, const Recoding& recoding,
             Comparison& result, std::string& error)
{
    // Holds one in-memory database for the whole comparison, so a type used by several tables is
    // set up once.
    Affinity affinity;
    if (!affinity.Open(error))
        return false;
    for (const WorkingObject& object : objects) {
        // Objects other than tables are passed over, and so are tables whose text ParseTableDef
        // does not accept.
        TableDef table;
        std::string ignored, copyName;
        if (object.type != "table" || !ParseTableDef(object.sql, table, ignored))
            continue;
        // With recode the copy's table carries the converted name, so each side is queried under
        // its own name.
        recoding.Copied(object.name, copyName);
        const std::string shownName = recoding.Shown(object.name);
        // A declared column called rowid hides the row's own rowid under that name, so the name to
        // use is asked for per table.
        const std::string rowid = RowidName(table);
        const std::string select = "SELECT " + rowid + ", * FROM main.";
        PreparedQuery source, target;
        // The same order on both sides lets the loop below walk them in step, one row of each at a
        // time, without looking rows up.
        if (!source.Prepare(db, select + QuoteName(object.name) + " ORDER BY " + rowid, error)
            || !target.Prepare(copy, select + QuoteName(copyName) + " ORDER BY " + rowid, error))
            return false;
        sqlite3_stmt* from = source.Get();
        sqlite3_stmt* to = target.Get();
        std::string text;
        for (;;) {
            // Both statements advance in every round. If the source has 5 rows and the copy 4, the
            // fifth round gives a row on one side only and the comparison ends with an error.
            const int a = sqlite3_step(from), b = sqlite3_step(to);
            if (a == SQLITE_DONE && b == SQLITE_DONE)
                break;
            if (a != SQLITE_ROW || b != SQLITE_ROW) {
                error = a == SQLITE_ROW || b == SQLITE_ROW ? "table " + shownName + " has another number of rows in the copy"
                                                         : sqlite3_errmsg(a != SQLITE_ROW ? db : copy);
                return false;
            }
            const std::string row = ColumnText(from, 0);
            // Since both sides are sorted by rowid, a row missing on one side and an extra one on
            // the other show up here even when the totals agree.
            if (sqlite3_column_int64(from, 0) != sqlite3_column_int64(to, 0)) {
                error = "row " + row + " of table " + shownName + " has another rowid in the copy";
                return false;
            }
            ++result.rows;
            // Column 0 is the rowid added in front of the star. The table's own columns start at
            // 1, which is why c - 1 is noted as the position.
            for (int c = 1; c < sqlite3_column_count(from); ++c) {
                ++result.values;
                const std::string column = recoding.Shown(sqlite3_column_name(from, c));
                if (sqlite3_column_type(from, c) != SQLITE_TEXT) {
                    if (SameValue(from, c, to, c))
                        continue;  // NULL, or the rowid of an INTEGER PRIMARY KEY
                    error = "row " + row + " of table " + shownName + " holds " + SqlLiteral(to, c) + " in the copy for "
                          + SqlLiteral(from, c);
                    return false;
                }
                // A text that is not valid in the encoding is only noted; its value is still
                // compared like the others.
                if (!recoding.Copied(ColumnText(from, c), text))
                    Note(result.invalid, object.name, c - 1, shownName, column, "rowid " + row);
                // The NULL test comes first so that an empty text in the source cannot pass for a
                // NULL in the copy. A stored "12" that became the integer 12 still reads "12" and
                // is done here; "012" that became 12 goes on to the affinity check.
                if (sqlite3_column_type(to, c) != SQLITE_NULL && ColumnText(to, c) == text)
                    continue;  // the same text, whatever type SQLite 3 gave it
                // The type is taken from the copy, since that is what SQLite 3 applied; it is null
                // for a column declared without one.
                const char* type = sqlite3_column_decltype(to, c);
                std::string problem;
                if (!affinity.Matches(type ? type : "", text, to, c, problem)) {
                    error = !problem.empty() ? problem
                                             : "row " + row + " of table " + shownName + " holds " + SqlLiteral(to, c)
                                                   + " in the copy for " + QuoteText(text);
                    return false;
                }
                // A change that SQLite 3's own rules explain is no error. It is collected for the
                // report, or for the second copy with TEXT columns.
                Note(result.changes, object.name, c - 1, shownName, column, QuoteText(text) + " -> " + SqlLiteral(to, c));
            }
        }
    }
    return true;
}

// Turns the texts of the finished copy at path into UTF-8: its names and CREATE
// texts, then every value, with the triggers put back only after.
bool RecodeCopy(const std::string& path, const ConvertOptions& options, std::string& error)
{
    const Recoding recoding(options);
    // A lambda without captures, because SQLite takes a plain function pointer; the Recoding
    // reaches it as the function's user data.
    auto function = [](sqlite3_context* context, int, sqlite3_value** arguments) {
        // NULLs, numbers and blobs pass through unchanged, so the updates below can apply the
        // function to every column whatever it holds.
        if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT) {
            sqlite3_result_value(context, arguments[0]);
            return;
        }
        const std::string stored(reinterpret_cast<const char*>(sqlite3_value_text(arguments[0])),
                                 size_t(sqlite3_value_bytes(arguments[0])));
        std::string copied;
        static_cast<const Recoding*>(sqlite3_user_data(context))->Copied(stored, copied);
        sqlite3_result_text(context, copied.data(), int(copied.size()), SQLITE_TRANSIENT);
    };
    // An SQL function belongs to the connection it was created on, so each opening registers
    // to_utf8 anew. The result also depends on error being empty beforehand.
    auto open = [&](Connection& db) {
        db = OpenCopy(path, SQLITE_OPEN_READWRITE, error);
        if (db && sqlite3_create_function(db.get(), "to_utf8", 1, SQLITE_UTF8, const_cast<Recoding*>(&recoding),
                                          function, nullptr, nullptr) != SQLITE_OK)
            error = sqlite3_errmsg(db.get());
        return db && error.empty();
    };
    // Declared after recoding and so closed before it goes away: the connection holds a pointer to
    // it.
    Connection db(nullptr, &sqlite3_close);
    std::vector<std::string> triggers, tables;
    // The steps depend on their order. The triggers' texts are saved and their rows deleted, or
    // the updates of the values would fire them. The schema is then rewritten directly, which
    // writable_schema permits. The first connection still has the old schema in memory, so the
    // file is opened again to read the new names before the transaction for the values begins.
    // SQLite's own sqlite_ tables are not listed; the escape makes the underscore literal.
    if (!open(db) || !EachRow(db.get(), "SELECT to_utf8(sql) FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid",
                              error, [&](sqlite3_stmt* row) { triggers.push_back(ColumnText(row, 0)); return true; })
        || !ExecSql(db.get(), "PRAGMA writable_schema = ON; BEGIN; DELETE FROM sqlite_master WHERE type = 'trigger';"
                              "UPDATE sqlite_master SET name = to_utf8(name), tbl_name = to_utf8(tbl_name), "
                              "sql = to_utf8(sql); COMMIT",
                    error)
        || !open(db) || !ExecSql(db.get(), "BEGIN", error)
        || !EachRow(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite~_%' ESCAPE '~'",
                    error, [&](sqlite3_stmt* row) { tables.push_back(ColumnText(row, 0)); return true; }))
        return false;
    // These names were read after the reopening, so they are already the converted ones.
    for (const std::string& table : tables) {
        std::string assignments;
        if (!EachRow(db.get(), "PRAGMA table_info(" + QuoteName(table) + ")", error, [&](sqlite3_stmt* row) {
                const std::string column = QuoteName(ColumnText(row, 1));
                // Builds one UPDATE for all columns, such as SET "a" = to_utf8("a"), "b" =
                // to_utf8("b"), so that each table is rewritten in one pass.
                assignments += (assignments.empty() ? "" : ", ") + column + " = to_utf8(" + column + ")";
                return true;
            })
            || (!assignments.empty() && !ExecSql(db.get(), "UPDATE " + QuoteName(table) + " SET " + assignments, error)))
            return false;
    }
    // Put back in their former order, now that no update of the values can set them off.
    for (const std::string& trigger : triggers)
        if (!ExecSql(db.get(), trigger, error))
            return false;
    // The indexes are rebuilt from the converted values, then rows, triggers and indexes are
    // committed together. After an earlier failure the open transaction is dropped when the
    // connection closes.
    return ExecSql(db.get(), "REINDEX; COMMIT", error);
}

// Makes the version-3 copy of objects at a new file beside path and compares it.
bool MakeCopy(sqlite3* db, const std::vector<WorkingObject>& objects, const std::vector<WorkingObject>& working,
              const std::string& path, const ConvertOptions& options, FileBeside& file,
              std::vector<std::string>& leftOut, Comparison& result, std::string& error)
{
    // VACUUM INTO accepts a target that is missing or empty, and Make leaves an empty one. The
    // steps build on each other: the file is filled, finished from the object lists, and recoded
    // only when asked, and the first failure ends the chain with its error.
    if (!file.Make(path, error) || !ExecSql(db, "VACUUM INTO " + QuoteText(file.Path()), error)
        || !FinishVersion3Copy(file.Path(), objects, working, error, &leftOut)
        || (options.recode && !RecodeCopy(file.Path(), options, error)))
        return false;
    // Opened read-only and only now, so the comparison sees the finished file and cannot alter it.
    Connection copy = OpenCopy(file.Path(), SQLITE_OPEN_READONLY, error);
    if (!copy || !Compare(db, copy.get(), objects, Recoding(options), result, error))
        return false;
    std::string verdict;
    if (!EachRow(copy.get(), "PRAGMA integrity_check", error, [&verdict](sqlite3_stmt* row) {
            verdict += (verdict.empty() ? "" : "; ") + ColumnText(row, 0);
            return true;
        }))
        return false;
    if (verdict != "ok")
        error = "the version 3 copy fails its integrity check: " + verdict;
    return verdict == "ok";
}

// The table's 2.8 text with the declared types of the columns given replaced by TEXT.
std::string WithTextTypes(const std::string& sql, const TableDef& table, const std::set<int>& columns,
                          const Recoding& recoding, std::vector<std::string>& changed)
{
    std::string out = sql;
    // Replaces from the last column to the first, because the offsets refer to the original text.
    // Turning a 7-letter INTEGER into TEXT at offset 10 first would move a type at offset 30 to
    // 27, and its own replacement would hit the wrong place.
    for (auto c = columns.rbegin(); c != columns.rend(); ++c) {
        const ColumnDef& column = table.columns[size_t(*c)];
        out.replace(column.typeOffset, column.declaredType.size(), "TEXT");
    }
    // A second pass in ascending order, so that the report lists the columns as the table declares
    // them.
    for (int c : columns)
        changed.push_back(recoding.Shown(table.name + "." + table.columns[size_t(c)].name + ": "
                                         + table.columns[size_t(c)].declaredType)
                          + " -> TEXT");
    return out;
}

// One line per column: its name, how many values, a few examples.
void ListColumns(const std::map<std::pair<std::string, int>, ColumnValues>& columns, std::vector<std::string>& report)
{
    // The map's order groups the lines by table and then by column position. An entry exists only
    // after a Note call, so each has at least one example.
    for (const auto& entry : columns) {
        const ColumnValues& values = entry.second;
        std::string line = "  " + values.table + "." + values.column + ": " + std::to_string(values.count)
                         + (values.count == 1 ? " value" : " values") + ", e.g. ";
        for (size_t i = 0; i < values.examples.size(); ++i)
            line += (i ? ", " : "") + values.examples[i];
        report.push_back(line);
    }
}

std::string Count(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

// Builds the copy under a temporary name, compares it with the source and moves it to path only
// when everything agreed. With keepTexts a first copy shows which columns change values, and a
// second is then made with those columns declared TEXT. Any failure before the final move leaves
// path as it was, and the temporary files go with their FileBeside objects. On success report
// holds the lines to show, with counts taken from the copy that was kept.
bool ConvertToVersion3(sqlite3* db, const std::map<std::string, std::string>& texts, const std::string& path,
                       const ConvertOptions& options, std::vector<std::string>& report, std::string& error)
{
    report.clear();
    struct stat info;
    // Checked early to spare the work of a copy that could not be put in place; PutInPlace
    // enforces it again at the end.
    if (!options.replace && stat(path.c_str(), &info) == 0) {
        error = path + " already exists";
        return false;
    }
    // VACUUM INTO, which MakeCopy starts with, cannot run inside a transaction.
    if (!sqlite3_get_autocommit(db)) {
        error = "cannot convert from within a transaction";
        return false;
    }
    std::vector<WorkingObject> objects, working;
    // The same database is read twice: objects with the texts the caller passed, working without
    // them. Only objects is edited below; working stays as read for both copies.
    if (!ReadWorkingObjects(db, &texts, objects, error) || !ReadWorkingObjects(db, nullptr, working, error))
        return false;

    const Recoding recoding(options);
    // Each attempt has its own file. When a second is needed, the first stays until the function
    // returns and is then deleted, as only the file made points to is put in place.
    FileBeside first, second;
    FileBeside* made = &first;
    std::vector<std::string> leftOut;
    Comparison compared;
    if (!MakeCopy(db, objects, working, path, options, first, leftOut, compared, error))
        return false;
    std::vector<std::string> changedTypes;
    if (options.keepTexts && !compared.changes.empty()) {
        // Again, with TEXT for every column where a value changed.
        for (WorkingObject& object : objects) {
            std::set<int> columns;
            // Gathers this table's changed columns; the set keeps them ascending, which
            // WithTextTypes relies on to replace from the back.
            for (const auto& change : compared.changes)
                if (change.first.first == object.name)
                    columns.insert(change.first.second);
            TableDef table;
            std::string ignored;
            if (object.type == "table" && !columns.empty() && ParseTableDef(object.sql, table, ignored))
                object.sql = WithTextTypes(object.sql, table, columns, recoding, changedTypes);
        }
        // Starts afresh so that the totals describe the second copy alone and rows are not counted
        // twice.
        compared = Comparison();
        made = &second;
        if (!MakeCopy(db, objects, working, path, options, second, leftOut, compared, error))
            return false;
        // A TEXT column keeps a text as it is, so nothing should be left here. If something is,
        // the conversion fails rather than break what keepTexts asks for.
        if (!compared.changes.empty()) {
            error = "the copy still changes values of " + compared.changes.begin()->second.table + "."
                  + compared.changes.begin()->second.column;
            return false;
        }
    }
    // Comparison and integrity check have both passed by now, so path never receives an unchecked
    // file.
    if (!made->PutInPlace(path, options.replace, error))
        return false;

    size_t counts[4] = {};
    const char* kinds[4] = {"table", "index", "view", "trigger"};
    // An entry of leftOut is the type, a space and the name, such as "view v1". An object adds 1
    // to its kind only when no such entry exists, so the totals cover what the copy really has.
    for (const WorkingObject& object : objects)
        for (int k = 0; k < 4; ++k)
            counts[k] += object.type == kinds[k]
                && std::find(leftOut.begin(), leftOut.end(), object.type + " " + object.name) == leftOut.end();
    report.push_back("Wrote the version-3 file " + path + ": " + Count(counts[0], "table", "tables") + ", "
                     + Count(counts[1], "index", "indexes") + ", " + Count(counts[2], "view", "views") + ", "
                     + Count(counts[3], "trigger", "triggers") + ", " + Count(compared.rows, "row", "rows") + ".");
    for (const std::string& object : leftOut)
        report.push_back("Left out, since SQLite 3 cannot read its text: " + recoding.Shown(object) + ".");
    // With keepTexts no changes can remain at this point, so only the declared types are reported;
    // otherwise the changed values are listed by column.
    if (options.keepTexts) {
        report.push_back(changedTypes.empty() ? "No declared type had to change for every value to keep its text."
                                              : "Declared types changed so that every value keeps its text:");
        for (const std::string& line : changedTypes)
            report.push_back("  " + line);
    } else {
        // Adds up the columns' full counts, not their examples: columns with 12 and 1 changed
        // values give 13.
        size_t changed = 0;
        for (const auto& change : compared.changes)
            changed += change.second.count;
        report.push_back(compared.changes.empty()
                             ? "No value changes its text."
                             : Count(changed, "value changes its text", "values change their texts")
                                   + " as SQLite 3 stores them under their columns' types:");
        ListColumns(compared.changes, report);
    }
    // Texts that are not valid in the encoding do not make the conversion fail; the report points
    // them out by rowid.
    if (!compared.invalid.empty()) {
        size_t invalid = 0;
        for (const auto& column : compared.invalid)
            invalid += column.second.count;
        report.push_back(Count(invalid, "value is", "values are") + " not valid " + options.encoding
                         + (options.recode ? " and kept as stored:" : ", kept as stored (the file may use another encoding):"));
        ListColumns(compared.invalid, report);
    }
    // The number of values is rows times columns summed over the compared tables, NULLs included:
    // 10 rows of 4 columns count as 40. The wording follows the options, since changed values are
    // possible only without keepTexts.
    report.push_back("Checked: every table has its rows under the same rowids, all "
                     + Count(compared.values, "value was", "values were") + " compared"
                     + (options.keepTexts || compared.changes.empty() ? " and each is its stored text"
                                                                      : " and each is its stored text or what SQLite 3 "
                                                                        "makes of it")
                     + (options.recode ? " (read as " + options.encoding + ")" : "")
                     + ", and SQLite 3's integrity check passes.");
    return true;
}

} // namespace v2
