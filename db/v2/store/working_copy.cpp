// Loading a version-2 file into the SQLite 3 working copy, whole or page by page (see
// working_copy.h).
#include "db/v2/store/working_copy.h"

#include <cstring>
#include <sqlite3.h>

#include "db/v2/translate/catalog.h"
#include "db/v2/translate/collations.h"
#include "db/v2/sql/grammar.h"
#include "db/v2/sql/grammar_parser.h"
#include "db/v2/image/paged_reader.h"
#include "db/v2/store/stored_rows.h"
#include "db/v2/store/reserved_names.h"
#include "db/v2/store/stored_table.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"
#include "db/v2/translate/translator.h"

namespace v2 {

namespace {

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
        case SQLITE_CREATE_VTABLE:
            if (guard.wanted != action)
                break;
            ++guard.creations;
            guard.createdName = first ? first : "";
            return SQLITE_OK;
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

// Runs sql, the CREATE text of row (for a stored table: its virtual table's); false
// with the reason when the working copy cannot (or must not) create the object.
bool CreateObject(sqlite3* db, const MasterRow& row, const std::string& sql, std::string& reason, bool stored = false)
{
    if (SameName(row.name, "sqlite_schema") || SameName(row.name, "sqlite_temp_schema")) {
        reason = "SQLite 3 gives its own schema table that name";
        return false;
    }
    const ReservedNamesAllowed allowed(db, ReservedInSqlite3(row.name));
    CreateGuard guard;
    guard.wanted = stored ? SQLITE_CREATE_VTABLE : ActionOf(row.type);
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

TranslateOptions Loading()
{
    TranslateOptions options;
    options.loading = true;
    return options;
}

// Rows and engine steps between reports of a load's progress.
constexpr uint64_t kRowsBetweenReports = 4096;
constexpr int kStepsBetweenReports = 10000;

class Loader {
public:
    Loader(FileRows& reader, sqlite3* db, LoadReport& report, bool rescue, StoredTables* stored,
           const ProgressReport& progress, bool forVersion3 = false)
        : m_reader(reader), m_rescue(rescue), m_forVersion3(forVersion3), m_stored(stored), m_db(db),
          m_report(report), m_progress(progress)
    {
    }

    bool Load(std::string& error)
    {
        std::vector<MasterRow>& rows = m_report.master;
        if (!m_reader.ReadMaster(rows, error) || !ExecSql(m_db, "BEGIN", error))
            return false;
        if (m_forVersion3)
            m_report.renamed = RenameReserved(rows);
        // The 2.8 engine runs every stored text in the file's order and silently leaves
        // out an object whose text it cannot take; such a file is not written.
        StoredSchema schema;
        for (const MasterRow& row : rows) {
            std::string problem;
            if (ActionOf(row.type) == 0) {
                Warn(Describe(row), "it is of a kind SQLite 3 does not know");
            } else if (row.hasSql && !CheckStoredSql(row.sql, schema, problem)) {
                Warn(Describe(row), "the 2.8 engine leaves it out (" + problem + ")");
                m_report.leftOut.insert(row.rowid);
            } else if (row.hasSql) {
                // Names resolve against every object the engine keeps, whatever their order.
                m_catalog.Add({row.type, row.name, row.tableName, row.sql, false, ""});
            }
        }
        // Building an index from many rows reports too.
        if (m_progress)
            sqlite3_progress_handler(m_db, kStepsBetweenReports, &Loader::OnSteps, this);
        bool ok = true;
        for (const MasterRow& row : rows)
            if (ok && row.type == "table") {
                Begin("Reading table " + row.name);
                ok = LoadTable(row, error) && !Stopped(error);
            }
        for (const char* kind : {"index", "view", "trigger"})
            for (const MasterRow& row : rows)
                if (ok && row.type == kind) {
                    Begin((row.type == "index" ? "Building index " : "Reading " + row.type + " ") + row.name);
                    ok = LoadOther(row, error) && !Stopped(error);
                }
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        // Whatever failed once a stop was asked for, the stop is the reason.
        if (!ok)
            Stopped(error);
        std::string ignored;
        if (!ok) {
            ExecSql(m_db, "ROLLBACK", ignored);
            return false;
        }
        return ExecSql(m_db, "COMMIT", error);
    }

private:
    // Tells progress what the load does and how far; false once it asked to stop.
    bool Report()
    {
        m_stopped = m_stopped || (m_progress && !m_progress(m_doing, m_done, 0));
        return !m_stopped;
    }

    // Names the object the load turns to; a stop asked for then cuts it short.
    void Begin(const std::string& doing)
    {
        m_doing = doing;
        m_done = 0;
        Report();
    }

    bool Stopped(std::string& error)
    {
        if (m_stopped)
            error = kInterrupted;
        return m_stopped;
    }

    static int OnSteps(void* self)
    {
        return static_cast<Loader*>(self)->Report() ? 0 : 1;
    }

    void Warn(const std::string& what, const std::string& why)
    {
        m_report.warnings.push_back(what + ": " + why);
        m_report.readOnly = true;
    }

    // A table the working copy cannot take.
    void Unheld(const MasterRow& row, const std::string& why)
    {
        Warn(Describe(row), why);
        m_report.unheld.push_back(m_report.warnings.back());
    }

    // Creates the object of row from its text in the working copy.
    bool Create(const MasterRow& row, const std::string& working, const std::string& kept, std::string& reason)
    {
        if (!CreateObject(m_db, row, working, reason))
            return false;
        m_report.texts[kept] = row.sql;
        return true;
    }

    // A table served page by page: its virtual table in the working copy.
    bool LoadStoredTable(const MasterRow& row, const TableDef& definition)
    {
        StoredTable table;
        table.name = row.name;
        table.root = row.rootPage;
        table.definition = definition;
        m_stored->Add(table);
        std::string reason;
        const std::string sql = StoredTableSql(row.name);
        if (!CreateObject(m_db, row, sql, reason, true)) {
            m_stored->Remove(row.name);
            Unheld(row, reason);
            return true;
        }
        m_report.texts[sql] = row.sql;
        return true;
    }

    // An index of a stored table, which the stored table itself keeps up.
    bool LoadStoredIndex(const MasterRow& row, StoredTable& table)
    {
        StoredIndex index;
        if (DescribeIndex(row, table.name, table.definition, index))
            table.indexes.push_back(index);
        else
            Warn(Describe(row), "its columns are not the table's");
        return true;
    }

    bool LoadOther(const MasterRow& row, std::string& error)
    {
        if (row.type == "index" && !m_reader.CheckTree(row.rootPage, Describe(row), error))
            return false;
        if (row.type == "index" && m_stored) {
            if (StoredTable* table = m_stored->Find(row.tableName))
                return LoadStoredIndex(row, *table);
        }
        // The triggers of a stored table are the store's to fire (see stored_triggers.h).
        if (row.type == "trigger" && m_stored && m_stored->Find(row.tableName))
            return true;
        if (!row.hasSql || !m_catalog.Find(row.type, row.name))
            return true;
        Parser parser(row.sql, nullptr);
        Statement statement;
        Translation translation;
        std::string reason;
        if (parser.Next(statement) != Parser::Step::Statement) {
            reason = parser.EngineMessage();
        } else if (Translate(statement, row.sql, m_catalog, m_db, translation, reason, Loading())) {
            if (translation.statements.size() == 1 && translation.texts.size() == 1
                && Create(row, translation.statements[0], translation.texts[0].first, reason))
                return true;
            if (reason.empty())
                reason = "its stored text is not a plain CREATE " + row.type + " statement for it";
        }
        Warn(Describe(row), reason);
        return true;
    }

    bool LoadTable(const MasterRow& row, std::string& error)
    {
        const std::string what = Describe(row);
        TableDef definition;
        std::string reason;
        const bool understood = row.hasSql && ParseTableDef(row.sql, definition, reason);
        const std::string rowid = RowidName(definition);
        // A rescue keeps a row whose damage left NULL in a NOT NULL column; the
        // working copy of a rescued file is never written back.
        TableDef loaded = definition;
        for (ColumnDef& column : loaded.columns)
            column.notNull = column.notNull && !m_rescue;
        const std::string working = WorkingTableSql(loaded, false);
        if (understood && rowid.empty() && definition.integerPrimaryKey < 0)
            reason = "its columns named _rowid_, rowid and oid hide the rowid";
        const int columnLimit = sqlite3_limit(m_db, SQLITE_LIMIT_COLUMN, -1);
        if (understood && reason.empty() && definition.columns.size() > size_t(columnLimit))
            reason = "it has " + std::to_string(definition.columns.size()) + " columns, and SQLite 3 holds at most "
                   + std::to_string(columnLimit) + " in a table";
        if (understood && reason.empty() && m_stored)
            return m_reader.CheckTree(row.rootPage, what, error) && LoadStoredTable(row, definition);
        if (!understood || !reason.empty() || !Create(row, working, working, reason)) {
            Unheld(row, reason);
            // Its rows are still read, so that damage shows whatever the working copy makes of it.
            return m_reader.ReadTable(row.rootPage, what, understood ? definition.columns.size() : 0,
                                      [](int32_t, const RecordView&, std::string&) { return true; }, error);
        }
        // The rowid is bound first, then every column in order; the INTEGER PRIMARY
        // KEY column, stored NULL, takes the rowid.
        const int alias = definition.integerPrimaryKey;
        const bool rowidParameter = alias < 0;
        std::string sql = "INSERT INTO main." + QuoteName(row.name) + "(";
        std::string values;
        if (rowidParameter) {
            sql += rowid;
            values = "?";
        }
        for (const ColumnDef& column : definition.columns) {
            sql += (values.empty() ? "" : ",") + QuoteName(column.name);
            values += values.empty() ? "?" : ",?";
        }
        sql += ") VALUES(" + values + ")";
        PreparedQuery insert;
        if (!insert.Prepare(m_db, sql, error))
            return false;

        sqlite3_stmt* statement = insert.Get();
        const int firstColumn = rowidParameter ? 2 : 1;
        RowProblems failed;
        const bool ok = m_reader.ReadTable(row.rootPage, what, definition.columns.size(), [&](int32_t rowidValue,
                                           const RecordView& record, std::string&) {
            if (rowidParameter)
                sqlite3_bind_int64(statement, 1, rowidValue);
            for (size_t c = 0; c < record.FieldCount(); ++c) {
                const int parameter = firstColumn + int(c);
                if (int(c) == alias)
                    sqlite3_bind_int64(statement, parameter, rowidValue);
                else if (record.Field(c).IsNull())
                    sqlite3_bind_null(statement, parameter);
                else
                    sqlite3_bind_text(statement, parameter, record.Text(c), int(record.TextSize(c)), SQLITE_STATIC);
            }
            if (sqlite3_step(statement) != SQLITE_DONE)
                failed.Add(rowidValue, sqlite3_errmsg(m_db));
            sqlite3_reset(statement);
            return ++m_done % kRowsBetweenReports != 0 || Report();
        }, error);
        if (!ok)
            return false;
        if (failed.count > 0)
            Warn(what, std::to_string(failed.count) + " rows could not be loaded (" + failed.first + ")");
        return true;
    }

    FileRows& m_reader;
    bool m_rescue;
    bool m_forVersion3;
    StoredTables* m_stored;  // none: every table is loaded whole
    sqlite3* m_db;
    LoadReport& m_report;
    Catalog m_catalog;
    const ProgressReport& m_progress;
    std::string m_doing;   // what progress hears the load is doing
    uint64_t m_done = 0;   // rows of the table being read
    bool m_stopped = false;
};

} // namespace

bool PrepareWorkingCopy(sqlite3* db, const ChangeCounters* counters, const MasterSource* master, std::string& error)
{
    // SQLite 3's Bloom filters for joins hash the bytes of a value and so miss the
    // rows that the numeric collation takes for equal ('7' and '7.0'): they stay off.
    constexpr int kBloomFilter = 0x00080000, kBloomPulldown = 0x00100000;
    if (sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter | kBloomPulldown) != SQLITE_OK) {
        error = "the working copy cannot turn off Bloom filters";
        return false;
    }
    // Indexes over numeric columns sort by a collation of the program's, which SQLite 3
    // cannot compare as fast as bytes: the sorter may share the work among threads.
    char* message = nullptr;
    if (sqlite3_exec(db, "PRAGMA threads = 4", nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return RegisterCollations(db, error) && RegisterValueFunctions(db, counters, error)
        && (!master || RegisterMasterTables(db, master, error));
}

bool LoadWorkingCopy(const FileImage& image, sqlite3* db, LoadReport& report, std::string& error, DamageLog* damage,
                     const ProgressReport& progress, bool forVersion3)
{
    report = LoadReport();
    DatabaseReader reader(image, damage);
    Loader loader(reader, db, report, damage != nullptr, nullptr, progress, forVersion3);
    return loader.Load(error);
}

bool LoadPagedWorkingCopy(Pager& pager, sqlite3* db, StoredTables& stored, LoadReport& report, std::string& error,
                          const ProgressReport& progress)
{
    report = LoadReport();
    stored.Clear();
    PagedReader reader(pager);
    Loader loader(reader, db, report, false, &stored, progress);
    return loader.Load(error);
}

} // namespace v2
