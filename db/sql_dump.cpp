#include "db/sql_dump.h"

#include <sqlite3.h>

#include "db/v2/store/store.h"

namespace {

// The statement with its semicolon, on a line of its own when the text ends in a
// comment that runs to the end of the line.
std::string Terminated(const std::string& sql)
{
    const std::vector<v2::Token> tokens = v2::Tokenize(sql);
    for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
        if (token->type == v2::TokenType::Space)
            continue;
        const bool lineComment = token->type == v2::TokenType::Comment && sql.compare(token->offset, 2, "--") == 0;
        return sql + (lineComment ? "\n;\n" : ";\n");
    }
    return sql + ";\n";
}

// A version-2 file's values are texts (its only integers are rowids); a version-3
// file's values are literals of their types, reals with all their digits.
std::string Literal(sqlite3_stmt* row, int column, bool version2)
{
    const int type = sqlite3_column_type(row, column);
    if (version2 && type != SQLITE_NULL && type != SQLITE_INTEGER)
        return v2::QuoteText(v2::ColumnText(row, column));
    if (type != SQLITE_FLOAT)
        return v2::SqlLiteral(row, column);
    char* text = sqlite3_mprintf("%!.17g", sqlite3_column_double(row, column));
    std::string out = text ? text : "NULL";
    sqlite3_free(text);
    // Infinities have no literal but one that overflows to them.
    return out == "Inf" ? "9e999" : out == "-Inf" ? "-9e999" : out == "NaN" ? "NULL" : out;
}

// The INSERTs of a table's rows. A version-2 table without an INTEGER PRIMARY KEY
// names its rowid, so that the rows keep theirs.
bool DumpRows(sqlite3* db, const v2::MasterRow& object, bool version2, std::string& out, std::string& error)
{
    const std::string table = v2::QuoteName(object.name);
    std::string select = "SELECT * FROM main." + table;
    std::string insert = "INSERT INTO " + table;
    v2::TableDef definition;
    std::string ignored;
    if (version2 && v2::ParseTableDef(object.sql, definition, ignored) && definition.integerPrimaryKey < 0) {
        const std::string rowid = v2::RowidName(definition);
        select = "SELECT " + rowid + ", * FROM main." + table + " ORDER BY " + rowid;
        insert += "(" + rowid;
        for (const v2::ColumnDef& column : definition.columns)
            insert += "," + v2::QuoteName(column.name);
        insert += ")";
    } else if (version2) {
        select += " ORDER BY _rowid_";
    }
    insert += " VALUES(";
    return v2::EachRow(db, select, error, [&](sqlite3_stmt* row) {
        out += insert;
        for (int c = 0; c < sqlite3_column_count(row); ++c)
            out += (c ? "," : "") + Literal(row, c, version2);
        out += ");\n";
        return true;
    });
}

} // namespace

bool DumpSql(sqlite3* db, const std::vector<v2::MasterRow>& objects, bool version2, std::string& out, std::string& error)
{
    out = "BEGIN TRANSACTION;\n";
    for (const v2::MasterRow& table : objects) {
        if (table.type != "table" || !table.hasSql)
            continue;
        out += Terminated(table.sql);
        // The 2.8 engine makes no UNIQUE index over rows that hold two NULLs in it,
        // though it takes such rows into one: the indexes come before the rows.
        for (const v2::MasterRow& index : objects)
            if (index.type == "index" && index.hasSql && v2::SameName(index.tableName, table.name))
                out += Terminated(index.sql);
        if (!DumpRows(db, table, version2, out, error))
            return false;
    }
    for (const char* kind : {"view", "trigger"})
        for (const v2::MasterRow& object : objects)
            if (object.type == kind && object.hasSql)
                out += Terminated(object.sql);
    out += "COMMIT;\n";
    return true;
}

bool ReadVersion3Objects(sqlite3* db, std::vector<v2::MasterRow>& objects, std::string& error)
{
    objects.clear();
    return v2::EachRow(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE name NOT LIKE 'sqlite~_%' "
                           "ESCAPE '~' ORDER BY rowid",
                       error, [&](sqlite3_stmt* row) {
        v2::MasterRow object;
        object.type = v2::ColumnText(row, 0);
        object.name = v2::ColumnText(row, 1);
        object.tableName = v2::ColumnText(row, 2);
        object.hasSql = sqlite3_column_type(row, 3) != SQLITE_NULL;
        object.sql = v2::ColumnText(row, 3);
        objects.push_back(object);
        return true;
    });
}
