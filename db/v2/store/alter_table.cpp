// ALTER TABLE carried out on the stored texts of a version-2 database (see alter_table.h).
#include "db/v2/store/alter_table.h"

#include <map>
#include <sqlite3.h>

#include "db/v2/translate/collations.h"
#include "db/v2/sql/grammar.h"
#include "db/v2/store/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/store/statement_watch.h"
#include "db/v2/records/table_def.h"
#include "db/v2/translate/translator.h"

namespace v2 {

namespace {

// An in-memory database closed with the object.
class Scratch {
public:
    Scratch() { sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr); }
    ~Scratch() { sqlite3_close(m_db); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    sqlite3* Get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The words of the statement that are no white space or comment.
std::vector<Token> Words(const std::string& sql)
{
    std::vector<Token> words;
    for (const Token& token : Tokenize(sql))
        if (token.type != TokenType::Space && token.type != TokenType::Comment && token.type != TokenType::Semicolon)
            words.push_back(token);
    return words;
}

// For ALTER TABLE ... ADD [COLUMN]: where the column definition starts; 0 otherwise.
// Also the table's name as the statement writes it, database included.
size_t AddedColumnAt(const std::string& sql, std::string& target)
{
    const std::vector<Token> words = Words(sql);
    size_t at = 2;  // past ALTER TABLE
    if (words.size() < 4)
        return 0;
    const size_t nameEnd = words.size() > 4 && words[3].type == TokenType::Dot ? 5 : 3;
    target = sql.substr(words[at].offset, words[nameEnd - 1].offset + words[nameEnd - 1].length - words[at].offset);
    at = nameEnd;
    if (at >= words.size() || !SameName(TokenText(sql, words[at]), "ADD"))
        return 0;
    ++at;
    if (at < words.size() && SameName(TokenText(sql, words[at]), "COLUMN"))
        ++at;
    return at < words.size() ? words[at].offset : 0;
}

} // namespace

bool PlanAlter(const std::string& sql, const std::vector<WorkingObject>& objects, AlterPlan& plan, std::string& error)
{
    plan = AlterPlan();
    Scratch scratch;
    sqlite3* db = scratch.Get();
    if (!db) {
        error = "out of memory";
        return false;
    }
    if (!RegisterCollations(db, error))
        return false;
    // The stored texts that SQLite 3 can take; SQLite 3 alters the references among them.
    std::map<std::string, std::string> before;
    for (const char* kind : {"table", "index", "view", "trigger"})
        for (const WorkingObject& object : objects)
            if (object.type == kind) {
                std::string ignored;
                if (ExecSql(db, object.sql, ignored))
                    before[ObjectKey(object.type, object.name)] = object.sql;
            }
    if (!ExecSql(db, sql, error))
        return false;
    const bool read = EachRow(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid",
                              error, [&](sqlite3_stmt* row) {
        WorkingObject object{ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2), ColumnText(row, 3), 0};
        const auto old = before.find(ObjectKey(object.type, object.name));
        if (old == before.end() || old->second != object.sql)
            plan.altered.push_back(object);
        return true;
    });
    if (!read)
        return false;
    // Every text the statement leaves must be one the 2.8 engine reads.
    for (const WorkingObject& object : plan.altered)
        if (!CheckStoredSql(object.sql, error))
            return false;

    std::string target;
    const size_t added = AddedColumnAt(sql, target);
    if (!added) {
        plan.workingSql = sql;
        return true;
    }
    // The new column as the working copy holds it: text, compared by its 2.8 type.
    for (const WorkingObject& object : plan.altered) {
        TableDef table;
        std::string ignored;
        if (object.type == "table" && ParseTableDef(object.sql, table, ignored)) {
            plan.workingSql = "ALTER TABLE " + target + " ADD COLUMN " + WorkingColumnSql(table, table.columns.size() - 1);
            return true;
        }
    }
    error = "the new column cannot be read";
    return false;
}

} // namespace v2
