// Statements: what each 2.8 statement runs on the working copy, with the 2.8
// engine's checks and messages where SQLite 3's differ.
#include <algorithm>
#include "db/v2/translate/translate_internal.h"
#include "db/v2/sql/table_text.h"

#include <sqlite3.h>

#include "db/v2/sql/grammar.h"
#include "db/v2/sql/sql_query.h"

namespace v2 {

namespace {

// None gives an empty string, but both wrappers below test for None first, so a keyword is never
// left hanging after ON CONFLICT or OR.
const char* ConflictSql(Conflict conflict)
{
    switch (conflict) {
    case Conflict::Rollback: return "ROLLBACK";
    case Conflict::Abort: return "ABORT";
    case Conflict::Fail: return "FAIL";
    case Conflict::Ignore: return "IGNORE";
    case Conflict::Replace: return "REPLACE";
    case Conflict::None: break;
    }
    return "";
}

// The text starts with its own space, so it can be appended straight to a column or key: Replace
// gives " ON CONFLICT REPLACE", and None adds nothing.
std::string OnConflict(Conflict conflict)
{
    return conflict == Conflict::None ? "" : std::string(" ON CONFLICT ") + ConflictSql(conflict);
}

// The form that follows a verb: "INSERT" with Ignore becomes "INSERT OR IGNORE".
std::string OrConflict(Conflict conflict)
{
    return conflict == Conflict::None ? "" : std::string(" OR ") + ConflictSql(conflict);
}

// Callers look for a declared column of the name first, so a column that is itself called oid
// takes precedence over the table's rowid.
bool IsRowidName(const std::string& name)
{
    return SameName(name, "rowid") || SameName(name, "oid") || SameName(name, "_rowid_");
}

bool IsSchemaTableName(const std::string& name)
{
    return SameName(name, "sqlite_master") || SameName(name, "sqlite_temp_master");
}

// How the 2.8 engine writes a name into a CREATE text it makes itself: bare when it
// is a plain word that is no keyword, else in single quotes.
// A table of a database ATTACH added, whose schema the 2.8 engine does not change.
bool IsAttached(const CatalogTable& table)
{
    return table.database != "main" && table.database != "temp";
}

// Used for the CREATE TABLE ... AS SELECT text, which has to match the engine's own spelling; SQL
// meant for the working copy goes through QuoteName instead.
std::string EngineName(const std::string& name)
{
    // An empty name or one that starts with a digit is not plain. The loop accepts ASCII letters,
    // digits and underscore, so one space, dash or non-ASCII byte is enough to have the whole name
    // quoted.
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (plain && FindKeyword(name.data(), name.size()) == Keyword::None)
        return name;
    return QuoteText(name);
}

// The text SQLite 3 keeps in sqlite_master for a CREATE statement it ran: without TEMP.
std::string KeptText(const std::string& sql, bool temp)
{
    // The statements built here put TEMP directly after CREATE, so the first match is the keyword
    // and not part of a name. The length skipped is sizeof minus one, 5 characters, because the
    // array also holds a terminating zero: "CREATE TEMP TABLE ..." becomes "CREATE TABLE ...".
    static const char kTemp[] = "TEMP ";
    const size_t at = sql.find(kTemp);
    return temp && at != std::string::npos ? sql.substr(0, at) + sql.substr(at + sizeof kTemp - 1) : sql;
}

} // namespace

// Writes one column of the working table. Apart from the integer primary key, every column is
// declared TEXT; a column that is not text gets the numeric collation, so the difference lies in
// how values compare and not in the declared type.
std::string WorkingColumnSql(const TableDef& table, size_t i)
{
    const ColumnDef& column = table.columns[i];
    std::string sql = QuoteName(column.name);
    // SQLite 3 makes a column another name for the rowid when its type is exactly INTEGER and it
    // is the PRIMARY KEY, so this column must not be declared TEXT like the others.
    if (int(i) == table.integerPrimaryKey)
        sql += " INTEGER PRIMARY KEY" + OnConflict(table.integerPrimaryKeyConflict);
    else
        sql += column.isText ? " TEXT" : std::string(" TEXT COLLATE ") + kNumericCollation;
    if (column.notNull)
        sql += " NOT NULL" + OnConflict(column.notNullConflict);
    // A default of NULL is written as the bare keyword; quoted, it would become the four-letter
    // text. Other defaults are written as text, so 7 becomes '7'.
    if (column.hasDefault)
        sql += " DEFAULT " + (column.defaultIsNull ? std::string("NULL") : QuoteText(column.defaultValue));
    return sql;
}

// Columns come first and table constraints after them, the order SQL requires. The integer primary
// key is already declared with its column by WorkingColumnSql.
std::string WorkingTableSql(const TableDef& table, bool temp)
{
    std::string sql = std::string("CREATE ") + (temp ? "TEMP " : "") + "TABLE " + QuoteName(table.name) + "(";
    for (size_t i = 0; i < table.columns.size(); ++i)
        sql += (i ? ", " : "") + WorkingColumnSql(table, i);
    for (const KeyConstraint& key : table.keys) {
        sql += key.primary ? ", PRIMARY KEY(" : ", UNIQUE(";
        // A key holds positions in table.columns, not names, so the positions must stay valid for
        // this same definition.
        for (size_t i = 0; i < key.columns.size(); ++i)
            sql += (i ? ", " : "") + QuoteName(table.columns[size_t(key.columns[i])].name);
        sql += ")" + OnConflict(key.conflict);
    }
    return sql + ")";
}

// Finds the table or view a statement writes to and leaves it in table. In a trigger the database
// fixed for that trigger is searched, whatever the statement itself names.
bool Translator::ModifiedTable(const v2::Statement& statement, CatalogTable*& table, bool inTrigger)
{
    if (IsSchemaTableName(statement.name))
        return Fail("table " + statement.name + " may not be modified");
    const std::string& database = inTrigger ? m_fixedDatabase : statement.database;
    table = m_catalog.FindTable(database, statement.name);
    if (!table)
        return Fail("no such table: " + (database.empty() ? statement.name : database + "." + statement.name));
    // A view's columns are known only after ResolveView has filled them in, and the callers match
    // column names against that list. A view that cannot be resolved therefore fails here with its
    // own message.
    if (table->isView) {
        std::string error;
        if (!ResolveView(*table, m_catalog, error))
            return Fail(error);
    }
    return true;
}

// Cases that break leave a single SQL text, which the end of the function completes with its views
// and EXPLAIN. Cases that return fill out themselves, since they may need several statements or a
// stored text, and so bypass that last step.
bool Translator::Statement(const v2::Statement& statement, Translation& out)
{
    // INSERT, UPDATE and DELETE share TriggerStep with trigger bodies. The empty scope means there
    // is no NEW or OLD row to refer to.
    const Scope none;
    std::string sql;
    switch (statement.type) {
    case StatementType::Select: {
        std::vector<Output> outputs;
        if (!SelectSql(*statement.select, nullptr, sql, outputs))
            return false;
        break;
    }
    case StatementType::Insert:
    case StatementType::Update:
    case StatementType::Delete:
        if (!TriggerStep(statement, none, sql))
            return false;
        break;
    case StatementType::CreateTable:
        return CreateTable(statement, out);
    case StatementType::CreateIndex:
        return CreateIndex(statement, out);
    case StatementType::CreateView:
        return CreateView(statement, out);
    case StatementType::CreateTrigger:
        return CreateTrigger(statement, out);
    case StatementType::DropTable:
    case StatementType::DropIndex:
    case StatementType::DropView:
    case StatementType::DropTrigger:
        return Drop(statement, out);
    case StatementType::Begin:
        sql = "BEGIN";
        break;
    case StatementType::Commit:
        sql = "COMMIT";
        break;
    case StatementType::Rollback:
        sql = "ROLLBACK";
        break;
    case StatementType::Pragma:
        sql = "PRAGMA " + QuoteName(statement.name);
        if (statement.hasValue)
            sql += " = " + QuoteText(statement.value);
        break;
    case StatementType::Vacuum:
        sql = "VACUUM";
        break;
    case StatementType::Attach:
        sql = "ATTACH " + QuoteText(statement.file) + " AS " + QuoteName(statement.name);
        break;
    case StatementType::Detach:
        sql = "DETACH " + QuoteName(statement.name);
        break;
    case StatementType::Copy:
        return Copy(statement, out);
    }
    // EXPLAIN has to be the first word, ahead of any WITH clause that WithViews puts before the
    // statement.
    out.statements.push_back((statement.explain ? "EXPLAIN " : "") + WithViews(sql));
    return true;
}

// A statement without OR takes the algorithm of its transaction's BEGIN ON CONFLICT,
// before its constraints' own. Outside a transaction the engine undoes what an OR FAIL
// statement wrote before it failed, as ABORT does.
Conflict Translator::EffectiveConflict(Conflict conflict) const
{
    // Inside a trigger neither rule applies: a step without OR stays without one, and OR FAIL
    // stays FAIL.
    if (conflict == Conflict::None && m_inTransaction && !m_inTrigger)
        conflict = m_transactionConflict;
    // Tested after the transaction's algorithm is filled in, but that cannot turn into ABORT here,
    // as it is taken only inside a transaction. OR FAIL outside a transaction becomes ABORT;
    // inside one it stays FAIL.
    return conflict == Conflict::Fail && !m_inTransaction && !m_inTrigger ? Conflict::Abort : conflict;
}

// Translates one SELECT, INSERT, UPDATE or DELETE into sql, for a trigger's body as well as for a
// statement run directly. scope holds the NEW and OLD rows, or nothing outside a trigger.
bool Translator::TriggerStep(const v2::Statement& step, const Scope& scope, std::string& sql)
{
    const Conflict conflict = EffectiveConflict(step.conflict);
    switch (step.type) {
    case StatementType::Select: {
        std::vector<Output> outputs;
        return SelectSql(*step.select, &scope, sql, outputs);
    }
    case StatementType::Insert:
    case StatementType::Update:
    case StatementType::Delete:
        break;
    default:
        return Fail("not a statement of a trigger");
    }
    CatalogTable* table = nullptr;
    if (!ModifiedTable(step, table, m_inTrigger))
        return false;
    // Inside a trigger SQLite 3 takes the table's name without its database.
    const std::string target = (m_inTrigger || step.database.empty() ? "" : QuoteName(step.database) + ".")
        + QuoteName(table->name);
    Source source;
    if (!SourceOf(m_inTrigger ? "" : step.database, step.name, "", source))
        return false;
    // The target has no alias in the SQL written below, so its columns must be qualified by the
    // table's own name.
    source.sqlQualifier = QuoteName(table->name);
    // -1 stands for no integer primary key. A view gets it too, having no rowid for a column to
    // stand for.
    const int rowidAlias = table->isView ? -1 : table->definition.integerPrimaryKey;

    if (step.type == StatementType::Delete) {
        Scope targetScope;
        // The target's row is the inner scope and the trigger's rows the outer one, so an
        // expression can use both the columns of the target and NEW or OLD.
        targetScope.sources.push_back(source);
        targetScope.outer = &scope;
        sql = "DELETE FROM " + target;
        return Where(step.where.get(), targetScope, sql);
    }

    if (step.type == StatementType::Update) {
        Scope targetScope;
        targetScope.sources.push_back(source);
        targetScope.outer = &scope;
        sql = "UPDATE" + OrConflict(conflict) + " " + target + " SET ";
        for (size_t i = 0; i < step.assignments.size(); ++i) {
            const Assignment& assignment = step.assignments[i];
            // -1 after the search means no declared column matched; the name is then accepted only
            // as a rowid name on a source that has a rowid. The search runs to the end, so if two
            // columns shared a name the last would be taken.
            int column = -1;
            for (size_t c = 0; c < table->columns.size(); ++c)
                if (SameName(table->columns[c].name, assignment.column))
                    column = int(c);
            if (column < 0 && !(IsRowidName(assignment.column) && source.hasRowid))
                return Fail("no such column: " + assignment.column);
            Value value;
            if (!Expression(*assignment.value, targetScope, value) || !NoAggregate(value))
                return false;
            // The rowid can be assigned by a rowid name or through the integer primary key column.
            // Both need an integer from v2_rowid, while other columns take the value in the form
            // AsStored gives it. With id as the key, SET id = 5, a = 6 sends 5 through v2_rowid
            // and 6 through AsStored.
            const bool isRowid = column < 0 || column == rowidAlias;
            sql += (i ? ", " : "") + (column < 0 ? source.rowidSql : QuoteName(source.sqlColumns[size_t(column)]))
                + " = " + (isRowid ? "v2_rowid(" + value.sql + ")" : AsStored(value));
        }
        return Where(step.where.get(), targetScope, sql);
    }

    // INSERT: the columns written, in the order of the values.
    std::vector<int> columns;  // -1: the rowid
    if (step.hasColumns) {
        for (const std::string& name : step.columns) {
            int column = -1;
            for (size_t c = 0; c < table->columns.size(); ++c)
                if (SameName(table->columns[c].name, name))
                    column = int(c);
            if (column < 0 && !(IsRowidName(name) && source.hasRowid))
                return Fail("table " + table->name + " has no column named " + name);
            columns.push_back(column);
        }
    } else {
        // Without a column list the values belong to the declared columns in table order, and the
        // rowid is not among them unless a column is its alias.
        for (size_t c = 0; c < table->columns.size(); ++c)
            columns.push_back(int(c));
    }
    std::vector<Value> values;
    std::string select;
    if (step.select) {
        std::vector<Output> outputs;
        // The query becomes a subquery whose outputs are read by position as c1, c2 and so on, so
        // outputs with equal names or none can still be told apart.
        if (!NumberedSelect(*step.select, &scope, select, outputs))
            return false;
        for (size_t i = 0; i < outputs.size(); ++i) {
            Value value;
            value.sql = QuoteName("c" + std::to_string(i + 1));
            // The classes are carried over from the query's output, because the bare name c1 no
            // longer shows what kind of value it holds when AsStored comes to treat it.
            value.classes = outputs[i].classes;
            values.push_back(value);
        }
    } else {
        for (const ExprPtr& expr : step.values) {
            values.emplace_back();
            // VALUES are evaluated in the outer scope, not in one with the target table: a row not
            // yet inserted has no columns to read.
            if (!Expression(*expr, scope, values.back()) || !NoAggregate(values.back()))
                return false;
        }
    }
    // This must come before the lists are built, as the loop below indexes values by the position
    // in columns. INSERT INTO t(a, b) VALUES(1) gives "1 values for 2 columns".
    if (values.size() != columns.size()) {
        if (step.hasColumns)
            return Fail(std::to_string(values.size()) + " values for " + std::to_string(columns.size()) + " columns");
        return Fail("table " + table->name + " has " + std::to_string(columns.size()) + " columns but "
                    + std::to_string(values.size()) + " values were supplied");
    }
    // Once a table holds the largest rowid the format has, new rows get random ones.
    const bool full = !table->isView && !m_inTrigger && m_holdsLargestRowid
        && m_holdsLargestRowid((table->temp ? "temp." : "main.") + QuoteName(table->name));
    // An empty string doubles as the sign that rowids can be left to SQLite 3; the tests below
    // rely on that.
    const std::string freeRowid = full ? "v2_free_rowid(" + QuoteText(target) + ")" : "";
    bool rowidGiven = false;
    std::string names, list;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        names += (i ? ", " : "") + (column < 0 ? source.rowidSql : QuoteName(source.sqlColumns[size_t(column)]));
        // A rowid name and the integer primary key column count alike, so naming either one keeps
        // a second rowid from being added at the end.
        const bool isRowid = column < 0 || column == rowidAlias;
        rowidGiven = rowidGiven || isRowid;
        std::string value = isRowid ? "v2_rowid(" + values[i].sql + ")" : AsStored(values[i]);
        // A rowid that was given is kept; coalesce turns to the random one when the value is NULL,
        // which asks the engine to choose.
        if (isRowid && !freeRowid.empty())
            value = "coalesce(" + value + ", " + freeRowid + ")";
        list += (i ? ", " : "") + value;
    }
    // The columns left out take their defaults here, as a table of the file served by
    // its pages is not told which columns a statement named.
    if (!table->isView)
        for (size_t c = 0; c < table->definition.columns.size() && c < source.sqlColumns.size(); ++c) {
            const ColumnDef& column = table->definition.columns[c];
            // Columns without a default are left to become NULL, the rowid alias gets its number
            // elsewhere, and a named column keeps its value even if that is NULL. For t(a, b
            // DEFAULT 7), INSERT INTO t(a) VALUES(1) gets b added to the names and '7' to the
            // values.
            if (!column.hasDefault || int(c) == rowidAlias
                || std::find(columns.begin(), columns.end(), int(c)) != columns.end())
                continue;
            names += (names.empty() ? "" : ", ") + QuoteName(source.sqlColumns[c]);
            list += (list.empty() ? "" : ", ") + (column.defaultIsNull ? std::string("NULL") : QuoteText(column.defaultValue));
        }
    // The statement named no rowid column and the table is full, so the rowid is added as a column
    // of its own.
    if (!rowidGiven && !freeRowid.empty()) {
        names += (names.empty() ? "" : ", ") + source.rowidSql;
        list += (list.empty() ? "" : ", ") + freeRowid;
    }
    sql = "INSERT" + OrConflict(conflict) + " INTO " + target + "(" + names + ") ";
    // In the SELECT form the list refers to c1, c2 and so on, which exist only as outputs of the
    // wrapped query; in the VALUES form it holds the expressions themselves.
    sql += step.select ? "SELECT " + list + " FROM (" + select + ")" : "VALUES(" + list + ")";
    return true;
}

// Looks only in the database the new table will go into, so a temporary table may share its name
// with one in main. Views are found by the same lookup and block the name too. An index of that
// name is refused as well.
bool Translator::NewTableName(const v2::Statement& statement)
{
    if (m_catalog.FindTable(statement.temp ? "temp" : "main", statement.name) || IsSchemaTableName(statement.name))
        return Fail("table " + statement.name + " already exists");
    if (m_catalog.Find("index", statement.name))
        return Fail("there is already an index named " + statement.name);
    return true;
}

// Produces the working table's SQL and, in out.texts, a pair: the text SQLite 3 will keep for it
// and the text the 2.8 engine would show. With AS SELECT a second statement fills the table.
bool Translator::CreateTable(const v2::Statement& statement, Translation& out)
{
    TableDef definition;
    std::string text;
    std::string select;
    if (statement.select) {
        // The engine stores a text of its own: the table and its columns, without types.
        std::vector<Output> outputs;
        if (!NumberedSelect(*statement.select, nullptr, select, outputs))
            return false;
        // Names of 40 characters or more together go on a line each.
        size_t length = EngineName(statement.name).size();
        // The sum counts the names as written, quotes included, but not commas or brackets. A
        // table name of 10 characters and three columns of 10 make 40, enough for separate lines.
        for (const Output& output : outputs)
            length += EngineName(output.columnName).size();
        const bool lines = length >= 40;
        text = "CREATE TABLE " + EngineName(statement.name) + "(";
        for (size_t i = 0; i < outputs.size(); ++i)
            text += (i ? "," : "") + std::string(lines ? "\n  " : "") + EngineName(outputs[i].columnName);
        text += lines ? "\n)" : ")";
        std::string problem;
        // The definition is read back from the text just made, so the working table and the stored
        // text cannot disagree about the columns.
        if (!ParseTableDef(text, definition, problem))
            return Fail(problem);
    } else {
        text = Original(statement.start, statement.lastTokenEnd);
        definition = statement.table;
    }
    if (!m_loading && !NewTableName(statement))
        return false;
    // The name checks have to come before this point, since from here on out is being filled.
    const std::string sql = WorkingTableSql(definition, statement.temp);
    out.statements.push_back(sql);
    out.texts.emplace_back(KeptText(sql, statement.temp), text);
    if (statement.select) {
        // The rows come from a CREATE statement, not from an INSERT of the user's, so they are
        // marked as not counted.
        out.countsChanges = false;
        std::string columns;
        // NumberedSelect names its outputs by position, so the definition's columns are matched to
        // c1, c2 and so on in order and not by name.
        for (size_t i = 0; i < definition.columns.size(); ++i)
            columns += (i ? ", " : "") + QuoteName("c" + std::to_string(i + 1));
        out.statements.push_back(WithViews("INSERT INTO " + QuoteName(definition.name) + " SELECT " + columns
                                           + " FROM (" + select + ")"));
    }
    return true;
}

bool Translator::CreateIndex(const v2::Statement& statement, Translation& out)
{
    CatalogTable* table = m_catalog.FindTable(statement.database, statement.tableName);
    // Tested before the lookup's result is used, so that a schema table gets this message and not
    // "no such table".
    if (IsSchemaTableName(statement.tableName))
        return Fail("table " + statement.tableName + " may not be indexed");
    if (!table)
        return Fail("no such table: " + statement.tableName);
    if (table->isView)
        return Fail("views may not be indexed");
    if (IsAttached(*table))
        return Fail("table " + table->name + " may not have indices added");
    if (!m_loading && m_catalog.Find("index", statement.name))
        return Fail("index " + statement.name + " already exists");
    if (!m_loading && m_catalog.FindTable("", statement.name))
        return Fail("there is already a table named " + statement.name);
    std::string columns;
    for (const std::string& name : statement.columns) {
        bool found = false;
        for (const CatalogColumn& column : table->columns)
            found = found || SameName(column.name, name);
        if (!found)
            return Fail("table " + table->name + " has no column named " + name);
        columns += (columns.empty() ? "" : ", ") + QuoteName(name);
    }
    // SQLite 3 takes the database on the index's name and not on the table after ON. Attached
    // databases were refused above, which leaves temp to be named and main as the default.
    const std::string target = table->temp ? "\"temp\"." : "";
    // A unique index in SQLite 3 allows several NULL keys, so creating it would not report them.
    // GROUP BY does put NULLs into one group: keys 1, NULL, NULL give a group of two, and the
    // statement fails.
    if (statement.unique && !m_loading) {
        // The engine takes keys holding NULL for equal while it builds the index.
        std::string keys;
        for (const std::string& name : statement.columns)
            keys += (keys.empty() ? "" : ", ") + QuoteName(name);
        const std::string check = "SELECT 1 FROM " + target + QuoteName(table->name) + " GROUP BY " + keys
            + " HAVING count(*) > 1 LIMIT 1";
        std::string error;
        bool duplicates = false;
        // One row is proof enough, so the callback stops the query. Stopping can look like a
        // failure in the result, and the flag tells the two apart.
        if (!EachRow(m_db, check, error, [&duplicates](sqlite3_stmt*) {
                duplicates = true;
                return false;
            }) && !duplicates)
            return Fail(error);
        if (duplicates)
            return Fail("indexed columns are not unique");
        // Lets EngineMessage give the index's message should SQLite 3 still report a UNIQUE
        // failure while it runs the statement.
        out.createsUniqueIndex = true;
    }
    const std::string sql = std::string("CREATE ") + (statement.unique ? "UNIQUE " : "") + "INDEX " + target
        + QuoteName(statement.name) + " ON " + QuoteName(table->name) + "(" + columns + ")";
    out.statements.push_back(sql);
    // The kept text is built without the temp prefix, because SQLite 3 stores an index's text
    // without the database name.
    out.texts.emplace_back(KeptText(std::string("CREATE ") + (statement.unique ? "UNIQUE " : "") + "INDEX "
                                        + QuoteName(statement.name) + " ON " + QuoteName(table->name) + "(" + columns + ")",
                                    false),
                           Original(statement.start, statement.lastTokenEnd));
    return true;
}

// Translates the query once, here, and stores the result in the working view. A query that cannot
// be translated does not make the CREATE fail.
bool Translator::CreateView(const v2::Statement& statement, Translation& out)
{
    if (!m_loading && !NewTableName(statement))
        return false;
    std::string select;
    std::vector<Output> outputs;
    // These two members steer the translation of the query and must be set before it and cleared
    // after it, whether it succeeds or not. A view in main is bound to main; a temporary one is
    // left free of a fixed database.
    m_inView = true;
    m_fixedDatabase = statement.temp ? "" : "main";
    // The error is moved into the view's text as a call that raises it, and then cleared, so that
    // the CREATE itself is not reported as failed.
    if (!NumberedSelect(*statement.select, nullptr, select, outputs)) {
        // The engine makes the view and fails only when it is used: so does the working copy.
        select = "SELECT v2_fail(" + QuoteText(m_error) + ") AS \"c1\"";
        m_error.clear();
    }
    m_inView = false;
    m_fixedDatabase.clear();
    select = WithViews(select);
    const std::string name = QuoteName(statement.name);
    out.statements.push_back(std::string("CREATE ") + (statement.temp ? "TEMP " : "") + "VIEW " + name + " AS " + select);
    // The pair leaves out TEMP on the first side, as SQLite 3 does in its schema table.
    out.texts.emplace_back("CREATE VIEW " + name + " AS " + select, Original(statement.start, statement.lastTokenEnd));
    return true;
}

// NEW and OLD are the table's row, in the body and in WHEN.
Scope Translator::TriggerScope(const v2::Statement& statement, const CatalogTable& table) const
{
    Scope scope;
    for (const char* name : {"NEW", "OLD"}) {
        // An inserted row has no OLD and a deleted one no NEW, so the name is left out of the
        // scope and cannot be resolved there. An UPDATE gets both.
        if ((statement.event == "INSERT" && std::string(name) == "OLD")
            || (statement.event == "DELETE" && std::string(name) == "NEW"))
            continue;
        Source source;
        source.qualifier = name;
        source.table = table.name;
        source.sqlQualifier = name;
        source.triggerRow = true;
        source.withoutAffinity = table.isView;
        source.columns = table.columns;
        // The working copy's views name their columns by position, so the second column of a view
        // is read as NEW.c2, whatever name the statement uses for it.
        for (size_t i = 0; i < table.columns.size(); ++i)
            source.sqlColumns.push_back(table.isView ? "c" + std::to_string(i + 1) : table.columns[i].name);
        source.hasRowid = !table.isView;
        source.rowidSql = "rowid";
        source.rowidAlias = table.isView ? -1 : table.definition.integerPrimaryKey;
        // A trigger program runs as separate statements with no SQLite 3 trigger around them,
        // where NEW and OLD do not exist. The prefix marks the row's values as coming from
        // parameters instead.
        if (m_program)
            source.parameterPrefix = std::string(name) == "NEW" ? "new" : "old";
        scope.sources.push_back(source);
    }
    return scope;
}

// Appends WHEN, BEGIN, the steps and END to sql. On failure the text is incomplete, and the caller
// must discard it and use the error.
bool Translator::TriggerBody(const v2::Statement& statement, const CatalogTable& table, std::string& sql)
{
    // SQLite 3 takes no WITH clause in a trigger: the views it reads stand in their places.
    m_inTrigger = true;
    m_fixedDatabase = statement.temp ? "" : "main";
    const Scope scope = TriggerScope(statement, table);
    bool ok = true;
    if (statement.when) {
        Value condition;
        ok = Condition(*statement.when, scope, condition);
        sql += " WHEN " + condition.sql;
    }
    sql += " BEGIN ";
    // SQLite 3 wants at least one statement in the body.
    if (statement.steps.empty())
        sql += "SELECT 1; ";
    // Stops at the first step that fails, so the error kept is that step's.
    for (size_t i = 0; ok && i < statement.steps.size(); ++i) {
        std::string stepSql;
        ok = TriggerStep(statement.steps[i], scope, stepSql);
        sql += stepSql + "; ";
    }
    // Reached on failure too, which is why the function does not return early: left set, the flag
    // would make later statements translate as trigger steps.
    m_inTrigger = false;
    m_fixedDatabase.clear();
    sql += "END";
    return ok;
}

// The counterpart of CreateTrigger for triggers run from outside SQLite 3: the condition and the
// steps become statements of their own instead of one CREATE TRIGGER text.
bool Translator::TriggerProgram(const v2::Statement& statement, const std::string& database,
                                v2::TriggerProgram& program)
{
    program = v2::TriggerProgram();
    program.name = statement.name;
    program.timing = statement.timing;
    program.event = statement.event;
    CatalogTable* table = m_catalog.FindTable(database, statement.tableName);
    if (!table || table->isView)
        return Fail("no such table: " + statement.tableName);
    for (const std::string& name : statement.ofColumns)
        for (size_t c = 0; c < table->columns.size(); ++c)
            if (SameName(table->columns[c].name, name))
                program.ofColumns.push_back(int(c));
    // Must be set before TriggerScope is called, since that reads it to decide whether the row
    // comes from parameters.
    m_program = true;
    m_inTrigger = true;
    m_fixedDatabase = statement.temp ? "" : database;
    const Scope scope = TriggerScope(statement, *table);
    bool ok = true;
    if (statement.when) {
        Value condition;
        ok = Condition(*statement.when, scope, condition);
        // The condition becomes a query of one row and one column, whose value decides whether the
        // steps run.
        program.when = "SELECT " + condition.sql;
    }
    for (size_t i = 0; ok && i < statement.steps.size(); ++i) {
        std::string stepSql;
        ok = TriggerStep(statement.steps[i], scope, stepSql);
        program.steps.push_back(stepSql);
    }
    m_inTrigger = m_program = false;
    m_fixedDatabase.clear();
    // Clearing the condition makes the failure show at each firing. The steps already translated
    // are replaced, so nothing runs before the error. v2_raise is used because SQLite 3 accepts
    // RAISE only inside a trigger.
    if (!ok) {
        // The engine makes the trigger and fails only when it fires.
        program.when.clear();
        program.steps = {"SELECT v2_raise('ABORT', " + QuoteText(m_error) + ")"};
        m_error.clear();
    }
    return true;
}

// Missing tables, taken names and attached databases fail the CREATE itself; an error in the
// condition or the steps is put into the body and shows when the trigger fires.
bool Translator::CreateTrigger(const v2::Statement& statement, Translation& out)
{
    CatalogTable* table = m_catalog.FindTable(statement.database, statement.tableName);
    if (!table)
        return Fail("no such table: " + statement.tableName);
    if (!m_loading && m_catalog.Find("trigger", statement.name))
        return Fail("trigger " + statement.name + " already exists");
    if (IsAttached(*table))
        return Fail("triggers may not be added to auxiliary database " + table->database);
    // A view whose tables are gone still takes the trigger, which fails when it fires.
    std::string viewFailure;
    // Fail is called here only to record the message in m_error, from which the replacement body
    // below takes it; its result is not needed.
    if (table->isView && !ResolveView(*table, m_catalog, viewFailure))
        Fail(viewFailure);
    // Starts at TRIGGER, without CREATE, so that the same text serves both the statement, which
    // may need TEMP, and the stored pair, which must not have it.
    std::string sql = std::string("TRIGGER ") + QuoteName(statement.name) + " " + statement.timing + " "
        + statement.event;
    for (size_t i = 0; i < statement.ofColumns.size(); ++i)
        sql += (i ? ", " : " OF ") + QuoteName(statement.ofColumns[i]);
    sql += " ON " + QuoteName(table->name);
    std::string body;
    // A view that failed to resolve has no usable columns, so its trigger's body is not even
    // tried. The replacement also drops WHEN, so the trigger raises the error whatever the row.
    if (!viewFailure.empty() || !TriggerBody(statement, *table, body)) {
        // The engine makes the trigger and fails only when it fires: so does the working copy.
        body = " BEGIN SELECT RAISE(ABORT, " + QuoteText(m_error) + "); END";
        m_error.clear();
    }
    sql += body;
    out.statements.push_back(std::string("CREATE ") + (statement.temp ? "TEMP " : "") + sql);
    out.texts.emplace_back("CREATE " + sql, Original(statement.start, statement.lastTokenEnd));
    return true;
}

bool Translator::Drop(const v2::Statement& statement, Translation& out)
{
    const std::string& name = statement.name;
    // Two forms of the name: this one, unquoted, for messages, and the quoted one for the SQL that
    // is run.
    const std::string shown = statement.database.empty() ? name : statement.database + "." + name;
    const std::string qualified = (statement.database.empty() ? "" : QuoteName(statement.database) + ".")
        + QuoteName(name);
    switch (statement.type) {
    case StatementType::DropTable:
    case StatementType::DropView: {
        const bool view = statement.type == StatementType::DropView;
        if (IsSchemaTableName(name))
            return Fail("table " + name + " may not be dropped");
        const CatalogTable* table = m_catalog.FindTable(statement.database, name);
        if (!table)
            return Fail("no such table: " + shown);
        // Tables and views share one lookup, so the kind has to be compared with the statement's
        // in both directions.
        if (table->isView && !view)
            return Fail("use DROP VIEW to delete view " + name);
        if (!table->isView && view)
            return Fail("use DROP TABLE to delete table " + name);
        out.statements.push_back(std::string(view ? "DROP VIEW " : "DROP TABLE ") + qualified);
        return true;
    }
    case StatementType::DropIndex: {
        // The index behind a UNIQUE or PRIMARY KEY constraint is recognised by the name the engine
        // would give it, worked out from each table. This comes before the search for ordinary
        // indices so that such a name gets its own message and not "no such index".
        for (const CatalogObject& object : m_catalog.Objects()) {
            if (object.type != "table")
                continue;
            CatalogTable* table = m_catalog.FindTable(object.temp ? "temp" : "main", object.name);
            if (!table)
                continue;
            for (const std::string& automatic : Catalog::AutomaticIndexNames(*table))
                if (SameName(automatic, name))
                    return Fail("index associated with UNIQUE or PRIMARY KEY constraint cannot be dropped");
        }
        if (!m_catalog.Find("index", name))
            return Fail("no such index: " + shown);
        out.statements.push_back("DROP INDEX " + qualified);
        return true;
    }
    // Only DROP TRIGGER is left: Statement sends four kinds here and the other three are handled
    // above.
    default:
        if (!m_catalog.Find("trigger", name))
            return Fail("no such trigger: " + shown);
        out.statements.push_back("DROP TRIGGER " + qualified);
        return true;
    }
}

// COPY inserts a row per line of its input, every column from its field (a missing
// one is NULL: defaults are never used), each line taking the next rowid whether it
// is inserted or not.
bool Translator::Copy(const v2::Statement& statement, Translation& out)
{
    CatalogTable* table = nullptr;
    if (!ModifiedTable(statement, table, false))
        return false;
    if (table->isView)
        return Fail("cannot modify " + table->name + " because it is a view");
    Source source;
    if (!SourceOf(statement.database, statement.name, "", source))
        return false;
    const std::string target = (statement.database.empty() ? "" : QuoteName(statement.database) + ".")
        + QuoteName(table->name);
    const int rowidAlias = table->definition.integerPrimaryKey;
    std::string names, values;
    if (rowidAlias < 0) {
        const bool full = m_holdsLargestRowid
            && m_holdsLargestRowid((table->temp ? "temp." : "main.") + QuoteName(table->name));
        names = source.rowidSql;
        values = full ? "v2_free_rowid(" + QuoteText(target) + ")"
                      : "coalesce((SELECT max(rowid) FROM " + target + "), 0) + n + 1";
    }
    for (size_t c = 0; c < table->columns.size(); ++c) {
        // Both numbers start at 0: n is the line and c the column's position in the table.
        const std::string field = "v2_copy_field(n, " + std::to_string(c) + ")";
        names += (names.empty() ? "" : ", ") + QuoteName(source.sqlColumns[c]);
        // SQLite 3 would pick a rowid for a NULL integer primary key; COPY has to fail instead, so
        // NULL is caught before the value reaches v2_rowid.
        values += (values.empty() ? "" : ", ")
            + (int(c) == rowidAlias ? "CASE WHEN " + field + " IS NULL THEN v2_fail('datatype mismatch') ELSE v2_rowid("
                       + field + ") END"
                                    : field);
    }
    // The recursive query counts the lines: with three it yields 0, 1 and 2. The WHERE on its
    // first row matters for an empty input, which would otherwise insert one row.
    out.statements.push_back("WITH RECURSIVE v2_line(n) AS (SELECT 0 WHERE v2_copy_count() > 0 UNION ALL "
                             "SELECT n + 1 FROM v2_line WHERE n + 1 < v2_copy_count()) INSERT"
                             + OrConflict(EffectiveConflict(statement.conflict)) + " INTO " + target + "(" + names
                             + ") SELECT " + values + " FROM v2_line");
    // The statement reads its lines through functions, so the file, the delimiter and the number
    // of fields are passed along with it.
    out.copies = true;
    out.copyFile = statement.file;
    out.copyDelimiter = statement.delimiter;
    out.copyColumns = table->columns.size();
    return true;
}

// Translates a view's query the first time it is needed and keeps the outcome, good or bad, in the
// view's state, so later calls return at once with the same columns or the same message.
bool ResolveView(CatalogTable& view, Catalog& catalog, std::string& error)
{
    switch (view.state) {
    case CatalogTable::State::Resolved:
        return true;
    case CatalogTable::State::Failed:
        error = view.failure;
        return false;
    // Meeting a view that is still being resolved means its query leads back to itself: resolving
    // a needs b, and b needs a again.
    case CatalogTable::State::Resolving:
        error = "view " + view.name + " is circularly defined";
        return false;
    case CatalogTable::State::Unresolved:
        break;
    }
    // Must be set before the query is translated, as that is what lets a nested call detect the
    // circle and not recurse without end.
    view.state = CatalogTable::State::Resolving;
    // Once reading the views it uses as common table expressions, once with their
    // queries in place, for the bodies of triggers.
    Translator translator(view.sql, catalog, nullptr), inPlace(view.sql, catalog, nullptr);
    inPlace.ViewsInline();
    translator.FixDatabase(view.temp ? "" : view.database);
    inPlace.FixDatabase(view.temp ? "" : view.database);
    std::string sql, inlineSql;
    std::vector<Output> outputs, inlineOutputs;
    // Both forms have to succeed before anything is stored in the view. If one fails the message
    // is kept with the view, the first translator's being preferred when it has one.
    if (!translator.NumberedSelect(*view.view->select, nullptr, sql, outputs)
        || !inPlace.NumberedSelect(*view.view->select, nullptr, inlineSql, inlineOutputs)) {
        view.state = CatalogTable::State::Failed;
        view.failure = error = translator.Error().empty() ? inPlace.Error() : translator.Error();
        return false;
    }
    view.columns.clear();
    for (const Output& output : outputs)
        view.columns.push_back({output.columnName, output.value.type});
    // viewSql stands alone and can be placed inside a trigger's body; viewWithSql depends on the
    // views listed in viewWith being defined in a WITH clause.
    view.viewSql = inlineSql;
    view.viewWithSql = sql;
    view.viewWith = translator.With();
    view.state = CatalogTable::State::Resolved;
    return true;
}

// Runs a translator of its own in loading mode. It fails when the table is missing or is a view;
// errors in the trigger's steps come back as a program that raises them.
bool TranslateTriggerProgram(const v2::Statement& trigger, const std::string& text, const std::string& database,
                             Catalog& catalog, sqlite3* db, TriggerProgram& program, std::string& error)
{
    TranslateOptions options;
    options.loading = true;
    Translator translator(text, catalog, db, options);
    if (translator.TriggerProgram(trigger, database, program))
        return true;
    error = translator.Error();
    return false;
}

// The text must be the one the statement was parsed from, because the stored CREATE text is cut
// from it by the statement's positions. out is reset first, so nothing of an earlier translation
// remains; error is written only on failure.
bool Translate(const v2::Statement& statement, const std::string& text, Catalog& catalog, sqlite3* db,
               Translation& out, std::string& error, const TranslateOptions& options)
{
    out = Translation();
    Translator translator(text, catalog, db, options);
    if (translator.Statement(statement, out))
        return true;
    error = translator.Error();
    return false;
}

// Turns an SQLite 3 message into the 2.8 engine's wording by its fixed beginning. A message that
// matches none of the patterns is returned unchanged.
std::string EngineMessage(const std::string& message, const Translation& translation, Catalog& catalog)
{
    static const char kNotNull[] = "NOT NULL constraint failed: ";
    static const char kUnique[] = "UNIQUE constraint failed: ";
    static const char kAggregate[] = "misuse of aggregate: ";
    // "NOT NULL constraint failed: t.a" becomes "t.a may not be NULL"; the table's name stays in.
    if (message.compare(0, sizeof kNotNull - 1, kNotNull) == 0)
        return message.substr(sizeof kNotNull - 1) + " may not be NULL";
    // An aggregate SQLite 3 finds misplaced: the 2.8 function's name, not the working copy's.
    if (message.compare(0, sizeof kAggregate - 1, kAggregate) == 0) {
        // Cuts at the bracket, then removes the prefix and the ending the working copy's functions
        // carry: "v2_sum_agg()" goes to "v2_sum_agg", "sum_agg" and then "sum". The ending is
        // removed only if something is left before it.
        std::string name = message.substr(sizeof kAggregate - 1);
        name = name.substr(0, name.find('('));
        if (name.compare(0, 3, "v2_") == 0)
            name = name.substr(3);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "_agg") == 0)
            name.resize(name.size() - 4);
        return "misuse of aggregate function " + name + "()";
    }
    if (message == "row value misused" || message.find("sub-select returns ") == 0)
        return "only a single result allowed for a SELECT that is part of an expression";
    if (message.compare(0, sizeof kUnique - 1, kUnique) != 0)
        return message;
    // Has to come before the columns are read, since this message names none of them.
    if (translation.createsUniqueIndex)
        return "indexed columns are not unique";
    // "t.a, t.b": the columns, each after its table's name.
    std::vector<std::string> columns;
    std::string table;
    size_t at = sizeof kUnique - 1;
    // For "t.a, t.b" the first round takes "t.a" and steps over the comma and space, and the
    // second takes "t.b" and moves past the end, which stops the loop. The table kept is the last
    // one read; a constraint belongs to one table, so they agree.
    while (at < message.size()) {
        size_t end = message.find(", ", at);
        if (end == std::string::npos)
            end = message.size();
        const std::string item = message.substr(at, end - at);
        const size_t dot = item.find('.');
        table = item.substr(0, dot == std::string::npos ? 0 : dot);
        columns.push_back(dot == std::string::npos ? item : item.substr(dot + 1));
        at = end + 2;
    }
    // SQLite 3 reports a repeated integer primary key as a UNIQUE failure on that column, while
    // the 2.8 engine has a separate message for it. A key of several columns cannot be the rowid,
    // hence the test for exactly one.
    const CatalogTable* found = catalog.FindTable("", table);
    if (columns.size() == 1 && found && !found->isView && found->definition.integerPrimaryKey >= 0
        && SameName(found->columns[size_t(found->definition.integerPrimaryKey)].name, columns[0]))
        return "PRIMARY KEY must be unique";
    return NotUniqueMessage(columns);
}

std::string NotUniqueMessage(const std::vector<std::string>& columns)
{
    // The engine writes the message into 200 bytes and cuts the list with "..." where
    // the next name would leave fewer than 30 of them.
    constexpr size_t kRoom = 200 - 30;
    std::string text = columns.size() > 1 ? "columns " : "column ";
    for (size_t i = 0; i < columns.size() && text.size() < kRoom; ++i) {
        if (i > 0)
            text += ", ";
        // Measured after the separator is added, so a cut list ends in ", ...". With twenty names
        // of 20 characters, seven bring the text to 160 bytes; the separator and an eighth would
        // make 182, over the 170 allowed, so dots follow the seventh.
        if (text.size() + columns[i].size() > kRoom) {
            text += "...";
            break;
        }
        text += columns[i];
    }
    // The verb follows the number of columns in the constraint, not the number of names that
    // fitted.
    return text + (columns.size() > 1 ? " are" : " is") + " not unique";
}

} // namespace v2
