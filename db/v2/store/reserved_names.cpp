// Objects whose names SQLite 3 keeps for itself (see reserved_names.h).
#include "db/v2/store/reserved_names.h"

#include <cctype>
#include <map>
#include <set>
#include <sqlite3.h>

#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

namespace {

// A name token: bare, [bracketed] or "double-quoted"; 'single-quoted' is a text.
bool IsNameToken(const std::string& sql, const Token& token)
{
    return token.type == TokenType::Id || (token.type == TokenType::String && sql[token.offset] == '"');
}

// Says whether a name can stand bare in SQL: ASCII letters, digits and underscores, not empty, not
// starting with a digit. Keywords are not tested; the names asked about here begin with sqlite2_,
// so none of them is one.
bool IsPlainName(const std::string& name)
{
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
}

// The text with name tokens that name what renamed holds (folded old name -> new name)
// written with the new names; ownOnly: only the first one that names own.
std::string Renamed(const std::string& sql, const std::map<std::string, std::string>& renamed,
                    const std::string& own, bool ownOnly)
{
    // Goes through the tokens once, copying the stretch before each replaced name and then the new
    // name, so spacing, comments and all other text stay byte for byte.
    std::string out;
    size_t copied = 0;
    bool ownDone = false;
    for (const Token& token : Tokenize(sql)) {
        if (!IsNameToken(sql, token) && token.type != TokenType::String)
            continue;
        const std::string value = TokenValue(sql, token);
        // A single-quoted token counts only where it spells own, as in CREATE TABLE 'sqlite_a';
        // elsewhere it is a value and must stay. Once own has been replaced, later tokens no
        // longer match as own, so with ownOnly the rest of the text is left alone.
        const bool isOwn = !ownDone && SameName(value, own);
        if (!isOwn && (ownOnly || !IsNameToken(sql, token)))
            continue;
        const auto found = renamed.find(FoldName(value));
        if (found == renamed.end())
            continue;
        ownDone = ownDone || isOwn;
        // A name that was quoted or bracketed stays quoted, and a bare one stays bare only if the
        // new name allows it.
        const bool bare = token.type == TokenType::Id && sql[token.offset] != '[';
        out += sql.substr(copied, token.offset - copied);
        out += bare && IsPlainName(found->second) ? found->second : QuoteName(found->second);
        copied = token.offset + token.length;
    }
    // A replaced token ends past offset 0, so copied is still 0 only when nothing was replaced.
    return copied == 0 ? sql : out + sql.substr(copied);
}

const char* Capitalised(const std::string& type)
{
    return type == "table" ? "Table" : type == "view" ? "View" : type == "index" ? "Index" : "Trigger";
}

} // namespace

bool ReservedInSqlite3(const std::string& name)
{
    // The underscore is part of the prefix: sqlite2_old is not reserved, which is why the names
    // RenameReserved makes are accepted.
    return name.size() >= 7 && SameName(name.substr(0, 7), "sqlite_");
}

ReservedNamesAllowed::ReservedNamesAllowed(sqlite3* db, bool allow) : m_db(db), m_allowed(allow)
{
    if (m_allowed)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
}

ReservedNamesAllowed::~ReservedNamesAllowed()
{
    // This writes 0 rather than the value found before, so two allowing objects must not overlap
    // on one connection: the first to end would switch the setting off for both.
    if (m_allowed)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr);
}

bool DropReservedSql(sqlite3* db, const std::string& database, const std::string& name,
                     std::vector<std::string>& statements, std::string& error)
{
    const std::string schema = QuoteName(database.empty() ? "main" : database);
    // Only this read runs here. The number goes into the statement text as version + 1 (41 gives
    // 42), so the statements should run before another schema change moves the version. If the
    // read fails, nothing is appended.
    int64_t version = 0;
    if (!EachRow(db, "PRAGMA " + schema + ".schema_version", error, [&](sqlite3_stmt* row) {
            version = sqlite3_column_int64(row, 0);
            return true;
        }))
        return false;
    // Its indexes and triggers go with it, as a DROP takes them.
    statements.push_back("DELETE FROM " + schema + ".sqlite_master WHERE tbl_name = " + QuoteText(name)
                         + " COLLATE NOCASE");
    statements.push_back("PRAGMA " + schema + ".schema_version = " + std::to_string(version + 1));
    return true;
}

std::vector<std::string> RenameReserved(std::vector<MasterRow>& rows)
{
    // Holds every name in the file, those without a text too, so that no new name collides with an
    // existing one.
    std::set<std::string> taken;
    for (const MasterRow& row : rows)
        taken.insert(FoldName(row.name));
    std::map<std::string, std::string> renamed;  // every object's; tables' and views' are referred to
    std::map<std::string, std::string> referred;
    std::vector<std::string> lines;
    for (const MasterRow& row : rows) {
        if (!row.hasSql || !ReservedInSqlite3(row.name))
            continue;
        // The 2 goes in after the first six characters: sqlite_old becomes sqlite2_old. If that is
        // taken the loop tries sqlite2_old_2, then sqlite2_old_3.
        const std::string base = row.name.substr(0, 6) + "2" + row.name.substr(6);
        std::string name = base;
        for (int n = 2; taken.count(FoldName(name)); ++n)
            name = base + "_" + std::to_string(n);
        taken.insert(FoldName(name));
        renamed[FoldName(row.name)] = name;
        if (row.type == "table" || row.type == "view")
            referred[FoldName(row.name)] = name;
        lines.push_back(std::string(Capitalised(row.type)) + " " + row.name + " is called " + name
                        + " in the copy: SQLite 3 keeps the names starting with sqlite_ for itself.");
    }
    if (renamed.empty())
        return lines;
    // A second pass, because a view or trigger may name an object whose row comes later; every new
    // name must be known before any text is changed.
    for (MasterRow& row : rows) {
        if (!row.hasSql)
            continue;
        const std::string own = row.name;
        std::string sql = row.sql;
        if (row.type == "table") {
            sql = Renamed(sql, renamed, own, true);
        } else if (row.type == "index") {
            // Its own name, then its table's after ON.
            sql = Renamed(Renamed(sql, renamed, own, true), referred, row.tableName, true);
        } else {
            // Views and triggers may refer to tables and views anywhere in their text, so the
            // second call replaces every match. It uses referred, not renamed, so that names of
            // indexes and triggers are not replaced there.
            sql = Renamed(Renamed(sql, renamed, own, true), referred, "", false);
        }
        const auto name = renamed.find(FoldName(row.name));
        const auto table = referred.find(FoldName(row.tableName));
        const bool itself = name != renamed.end();
        if (itself)
            row.name = name->second;
        if (table != referred.end())
            row.tableName = table->second;
        // An object renamed itself already has its line, and an index's text changes merely
        // because its table's name did, so neither gets a second one.
        if (sql != row.sql && !itself && row.type != "index")
            lines.push_back("The text of " + row.type + " " + row.name + " names them by their new names.");
        row.sql = sql;
    }
    return lines;
}

} // namespace v2
