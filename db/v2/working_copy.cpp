#include "db/v2/working_copy.h"

#include <cstring>
#include <sqlite3.h>

#include "db/v2/collations.h"
#include "db/v2/database_reader.h"
#include "db/v2/grammar.h"
#include "db/v2/sql_tokenizer.h"
#include "db/v2/sql_query.h"
#include "db/v2/table_def.h"

namespace v2 {

namespace {

bool Exec(sqlite3* db, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// What preparing a stored CREATE text asked to do. Only the creation of one object
// of the row's kind may pass: the text comes from the file, and must not be able to
// attach other files, run pragmas, change rows or create temporary objects.
struct CreateGuard {
    int wanted = 0;          // the SQLite 3 action code of the row's kind
    int creations = 0;
    std::string createdName;
    bool selects = false;    // CREATE TABLE ... AS SELECT would fill the table itself
    bool refused = false;

    static int Check(void* self, int action, const char* first, const char*, const char*, const char*)
    {
        CreateGuard& guard = *static_cast<CreateGuard*>(self);
        switch (action) {
        case SQLITE_CREATE_INDEX:
            // A table's UNIQUE and PRIMARY KEY constraints make indexes of their own.
            if (guard.wanted == SQLITE_CREATE_TABLE && first && std::strncmp(first, "sqlite_autoindex_", 17) == 0)
                return SQLITE_OK;
            [[fallthrough]];
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TRIGGER:
            // AUTOINCREMENT, which only SQLite 3 knows, keeps its counters in a table of its own.
            if (action == SQLITE_CREATE_TABLE && guard.wanted == action && first && SameName(first, "sqlite_sequence"))
                return SQLITE_OK;
            if (action != guard.wanted)
                break;
            ++guard.creations;
            guard.createdName = first ? first : "";
            return SQLITE_OK;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
            if (first && (SameName(first, "sqlite_master") || SameName(first, "sqlite_schema")
                          || SameName(first, "sqlite_sequence")))
                return SQLITE_OK;
            break;
        case SQLITE_SELECT:
            guard.selects = true;
            return SQLITE_OK;
        case SQLITE_REINDEX:  // filling the index being created
            if (guard.wanted == SQLITE_CREATE_INDEX)
                return SQLITE_OK;
            break;
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            break;
        }
        guard.refused = true;
        return SQLITE_DENY;
    }
};

int ActionOf(const std::string& type)
{
    if (type == "table")
        return SQLITE_CREATE_TABLE;
    if (type == "index")
        return SQLITE_CREATE_INDEX;
    if (type == "view")
        return SQLITE_CREATE_VIEW;
    if (type == "trigger")
        return SQLITE_CREATE_TRIGGER;
    return 0;
}

// Runs sql, the CREATE text of row; false with the reason when the working copy
// cannot (or must not) create the object.
bool CreateObject(sqlite3* db, const MasterRow& row, const std::string& sql, std::string& reason)
{
    CreateGuard guard;
    guard.wanted = ActionOf(row.type);
    sqlite3_set_authorizer(db, CreateGuard::Check, &guard);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, &tail);
    bool ok = rc == SQLITE_OK && statement && !guard.refused && guard.creations == 1
        && !(guard.wanted == SQLITE_CREATE_TABLE && guard.selects) && SameName(guard.createdName, row.name);
    if (rc != SQLITE_OK)
        reason = sqlite3_errmsg(db);
    else if (!ok)
        reason = "its stored text is not a plain CREATE " + row.type + " statement for it";
    // Anything after the statement but white space and comments is refused too.
    while (ok && tail && *tail) {
        sqlite3_stmt* more = nullptr;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &more, &next) != SQLITE_OK || more) {
            sqlite3_finalize(more);
            reason = "its stored text holds more than one statement";
            ok = false;
            break;
        }
        tail = next;
    }
    if (ok && sqlite3_step(statement) != SQLITE_DONE) {
        reason = sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_finalize(statement);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    return ok;
}

// The working copy's view of a table it created.
struct Shape {
    std::vector<std::string> columns;
    int rowidAlias = -1;             // SQLite 3's INTEGER PRIMARY KEY column
    std::string rowidName;           // how to name the rowid when there is no alias; empty when every name is taken
};

bool ReadShape(sqlite3* db, const std::string& table, Shape& shape, std::string& error)
{
    PreparedQuery info;
    if (!info.Prepare(db, "PRAGMA main.table_info(" + QuoteName(table) + ")", error))
        return false;
    int keyColumns = 0;
    int keyColumn = -1;
    int rc;
    while ((rc = sqlite3_step(info.Get())) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(info.Get(), 1));
        shape.columns.push_back(name ? name : "");
        if (sqlite3_column_int(info.Get(), 5) > 0) {
            ++keyColumns;
            keyColumn = int(shape.columns.size()) - 1;
        }
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    // A one-column primary key is the rowid exactly when SQLite 3 made no index for it.
    bool keyIndex = false;
    PreparedQuery indexes;
    if (!indexes.Prepare(db, "PRAGMA main.index_list(" + QuoteName(table) + ")", error))
        return false;
    while ((rc = sqlite3_step(indexes.Get())) == SQLITE_ROW) {
        const char* origin = reinterpret_cast<const char*>(sqlite3_column_text(indexes.Get(), 3));
        keyIndex = keyIndex || (origin && std::string(origin) == "pk");
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    if (keyColumns == 1 && !keyIndex)
        shape.rowidAlias = keyColumn;
    for (const char* candidate : {"_rowid_", "rowid", "oid"}) {
        bool taken = false;
        for (const std::string& column : shape.columns)
            taken = taken || SameName(column, candidate);
        if (!taken) {
            shape.rowidName = candidate;
            break;
        }
    }
    return true;
}

std::string Describe(const MasterRow& row)
{
    return row.type + " " + row.name;
}

// Gathers the problems of one table's rows into one warning.
struct RowProblems {
    size_t count = 0;
    std::string first;

    void Add(int32_t rowid, const std::string& problem)
    {
        if (count++ == 0)
            first = "row " + std::to_string(rowid) + ": " + problem;
    }
};

class Loader {
public:
    Loader(const FileImage& image, sqlite3* db, LoadReport& report) : m_reader(image), m_db(db), m_report(report) {}

    bool Load(std::string& error)
    {
        std::vector<MasterRow> rows;
        if (!m_reader.ReadMaster(rows, error))
            return false;
        if (!RegisterCollations(m_db, error) || !Exec(m_db, "PRAGMA ignore_check_constraints = ON", error)
            || !Exec(m_db, "BEGIN", error))
            return false;
        // The 2.8 engine runs every stored text in the file's order and silently leaves
        // out an object whose text it cannot take; such a file is not written.
        StoredSchema schema;
        for (const MasterRow& row : rows) {
            std::string problem;
            if (ActionOf(row.type) == 0)
                Warn(Describe(row), "it is of a kind SQLite 3 does not know");
            else if (row.hasSql && !CheckStoredSql(row.sql, schema, problem))
                Warn(Describe(row), "the 2.8 engine leaves it out (" + problem + ")");
        }
        bool ok = true;
        for (const MasterRow& row : rows)
            if (ok && row.type == "table")
                ok = LoadTable(row, error);
        for (const char* kind : {"index", "view", "trigger"})
            for (const MasterRow& row : rows)
                if (ok && row.type == kind)
                    ok = LoadOther(row, error);
        std::string ignored;
        if (!ok) {
            Exec(m_db, "ROLLBACK", ignored);
            return false;
        }
        return Exec(m_db, "COMMIT", error) && Exec(m_db, "PRAGMA ignore_check_constraints = OFF", error);
    }

private:
    void Warn(const std::string& what, const std::string& why)
    {
        m_report.warnings.push_back(what + ": " + why);
        m_report.readOnly = true;
    }

    // Creates the object of row from its stored text, or, when SQLite 3 takes one of
    // its names for a keyword, from the text with such names quoted.
    bool Create(const MasterRow& row, std::string& reason)
    {
        if (CreateObject(m_db, row, row.sql, reason))
            return true;
        const std::string adapted = QuoteNewKeywords(row.sql);
        std::string ignored;
        if (adapted == row.sql || !CreateObject(m_db, row, adapted, ignored))
            return false;
        m_report.storedSql[adapted] = row.sql;
        return true;
    }

    bool LoadOther(const MasterRow& row, std::string& error)
    {
        if (row.type == "index" && !m_reader.CheckTree(row.rootPage, Describe(row), error))
            return false;
        std::string reason;
        if (row.hasSql && !Create(row, reason))
            Warn(Describe(row), reason);
        return true;
    }

    bool LoadTable(const MasterRow& row, std::string& error)
    {
        const std::string what = Describe(row);
        TableDef definition;
        std::string problem;
        const bool understood = ParseTableDef(row.sql, definition, problem);
        LoadedTable loaded{row.name, row.rootPage, 0, understood ? definition.integerPrimaryKey : -1};
        std::string reason;
        if (!Create(row, reason)) {
            Warn(what, reason);
            // Its rows are still read, so that damage shows whatever SQLite 3 makes of it.
            return m_reader.ReadTable(row.rootPage, what, understood ? definition.columns.size() : 0,
                                      [](int32_t, const RecordView&, std::string&) { return true; }, error);
        }
        Shape shape;
        if (!ReadShape(m_db, row.name, shape, error))
            return false;
        const int fileAlias = loaded.fileRowidColumn;
        loaded.columns = shape.columns.size();

        // The rowid is bound first, then every column in order.
        const bool rowidParameter = shape.rowidAlias < 0;
        if (rowidParameter && shape.rowidName.empty()) {
            Warn(what, "its columns named _rowid_, rowid and oid hide the rowid");
            return m_reader.ReadTable(row.rootPage, what, shape.columns.size(),
                                      [](int32_t, const RecordView&, std::string&) { return true; }, error);
        }
        std::string sql = "INSERT INTO main." + QuoteName(row.name) + "(";
        std::string values;
        if (rowidParameter) {
            sql += QuoteName(shape.rowidName);
            values = "?";
        }
        for (const std::string& column : shape.columns) {
            sql += (values.empty() ? "" : ",") + QuoteName(column);
            values += values.empty() ? "?" : ",?";
        }
        sql += ") VALUES(" + values + ")";
        PreparedQuery insert;
        if (!insert.Prepare(m_db, sql, error))
            return false;

        sqlite3_stmt* statement = insert.Get();
        const int firstColumn = rowidParameter ? 2 : 1;
        RowProblems failed;
        RowProblems lostAlias;
        const bool ok = m_reader.ReadTable(row.rootPage, what, shape.columns.size(), [&](int32_t rowid,
                                           const RecordView& record, std::string&) {
            if (rowidParameter)
                sqlite3_bind_int64(statement, 1, rowid);
            for (size_t c = 0; c < record.FieldCount(); ++c) {
                const int parameter = firstColumn + int(c);
                if (int(c) == fileAlias) {
                    sqlite3_bind_int64(statement, parameter, rowid);
                } else if (int(c) == shape.rowidAlias) {
                    // SQLite 3 makes this column the rowid, the 2.8 engine stores it apart.
                    const std::string text(record.Text(c), record.TextSize(c));
                    if (record.Field(c).IsNull() || text != std::to_string(rowid))
                        lostAlias.Add(rowid, "column " + shape.columns[c] + " holds "
                                                 + (record.Field(c).IsNull() ? "NULL" : "'" + text + "'"));
                    sqlite3_bind_int64(statement, parameter, rowid);
                } else if (record.Field(c).IsNull()) {
                    sqlite3_bind_null(statement, parameter);
                } else {
                    sqlite3_bind_text(statement, parameter, record.Text(c), int(record.TextSize(c)), SQLITE_STATIC);
                }
            }
            if (sqlite3_step(statement) != SQLITE_DONE)
                failed.Add(rowid, sqlite3_errmsg(m_db));
            sqlite3_reset(statement);
            return true;
        }, error);
        if (!ok)
            return false;
        if (failed.count > 0)
            Warn(what, std::to_string(failed.count) + " rows could not be loaded (" + failed.first + ")");
        if (lostAlias.count > 0)
            Warn(what, std::to_string(lostAlias.count) + " rows hold a value that SQLite 3 would take for the rowid ("
                           + lostAlias.first + ")");
        m_report.tables.push_back(loaded);
        return true;
    }

    DatabaseReader m_reader;
    sqlite3* m_db;
    LoadReport& m_report;
};

} // namespace

std::string QuoteNewKeywords(const std::string& sql)
{
    std::string out;
    for (const Token& token : Tokenize(sql)) {
        const std::string text = TokenText(sql, token);
        if (token.type == TokenType::Id && text[0] != '[' && sqlite3_keyword_check(text.data(), int(text.size())))
            out += QuoteName(text);
        else
            out += text;
    }
    return out;
}

bool LoadWorkingCopy(const FileImage& image, sqlite3* db, LoadReport& report, std::string& error)
{
    report = LoadReport();
    Loader loader(image, db, report);
    return loader.Load(error);
}

} // namespace v2
