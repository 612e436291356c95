// The version-3 copy VACUUM INTO makes of a version-2 database (see version3_copy.h).
#include "db/v2/rescue/version3_copy.h"

#include <sqlite3.h>

#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"
#include "db/v2/translate/translator.h"

namespace v2 {

namespace {

// A database connection closed with the object.
class Database {
public:
    // Closes the connection the object already holds first, so one object can be opened again on
    // the same or another path. SQLITE_OPEN_CREATE is not given, so a missing file is an error
    // instead of a new empty database. After a failure m_db may still hold the handle that carried
    // the message; the destructor or the next Open closes it.
    bool Open(const std::string& path, std::string& error)
    {
        sqlite3_close(m_db);
        m_db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            return true;
        error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        return false;
    }
    ~Database() { sqlite3_close(m_db); }
    sqlite3* Get() const { return m_db; }

    bool Exec(const std::string& sql, std::string& error) const { return ExecSql(m_db, sql, error); }

private:
    sqlite3* m_db = nullptr;
};

// Whether SQLite 3 makes the same column the rowid as the 2.8 engine, in the scratch
// database that holds the table.
bool SameRowidColumn(sqlite3* db, const std::string& table, int integerPrimaryKey)
{
    // Columns count from 0 and -1 stands for no rowid column, so that the result compares directly
    // with integerPrimaryKey.
    int keyColumns = 0, keyColumn = -1, column = 0;
    bool keyIndex = false;
    std::string ignored;
    EachRow(db, "PRAGMA main.table_info(" + QuoteName(table) + ")", ignored, [&](sqlite3_stmt* row) {
        // Field 5 of table_info is 0 for a column outside the primary key, and its place in the
        // key, from 1, otherwise.
        if (sqlite3_column_int(row, 5) > 0) {
            ++keyColumns;
            keyColumn = column;
        }
        ++column;
        return true;
    });
    EachRow(db, "PRAGMA main.index_list(" + QuoteName(table) + ")", ignored, [&](sqlite3_stmt* row) {
        // Field 3 of index_list is the index's origin. SQLite 3 makes no index for a key that is
        // the rowid itself, so an origin of "pk" means that the key is an ordinary column.
        keyIndex = keyIndex || ColumnText(row, 3) == "pk";
        return true;
    });
    // INTEGER PRIMARY KEY on the second column gives keyColumn 1 and no key index, so alias is 1;
    // INT PRIMARY KEY there gets a key index, so alias is -1.
    const int alias = keyColumns == 1 && !keyIndex ? keyColumn : -1;
    return alias == integerPrimaryKey;
}

// The working copy's text of a table without the program's own collation.
std::string WithoutNumericCollation(const std::string& sql)
{
    const std::string collation = std::string(" COLLATE ") + kNumericCollation;
    std::string out = sql;
    // The search goes on from the same position, because the erase moves the rest of the text
    // there.
    for (size_t at = out.find(collation); at != std::string::npos; at = out.find(collation, at))
        out.erase(at, collation.size());
    return out;
}

// What the copy does with one object. object points into the caller's working list, which must
// stay unchanged while decisions are in use; definition is read only for tables with storedText
// set.
struct Decision {
    const WorkingObject* object;
    std::string sql;  // the copy's text; empty when the object is left out
    bool storedText;  // sql is the 2.8 text: values take SQLite 3's types
    TableDef definition;
};

} // namespace

std::string VacuumIntoFile(const std::string& sql)
{
    std::vector<Token> words;
    for (const Token& token : Tokenize(sql))
        if (token.type != TokenType::Space && token.type != TokenType::Comment)
            words.push_back(token);
    // Stops one short of the end, so that a word after INTO exists to be looked at. The first INTO
    // decides: 'a.db' after it gives a.db, while a name in double quotes or a bare word gives an
    // empty result.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].type == TokenType::Keyword && words[i].keyword == Keyword::Into)
            return words[i + 1].type == TokenType::String && sql[words[i + 1].offset] == '\''
                ? TokenValue(sql, words[i + 1]) : "";
    return "";
}

bool FinishVersion3Copy(const std::string& path, const std::vector<WorkingObject>& objects,
                        const std::vector<WorkingObject>& working, std::string& error,
                        std::vector<std::string>* leftOut)
{
    // The two lists are paired by position below, which needs equal lengths.
    if (objects.size() != working.size()) {
        error = "the schema changed while it was copied";
        return false;
    }
    // A plain SQLite 3 database tells which texts any SQLite 3 program reads.
    Database scratch;
    if (!scratch.Open(":memory:", error))
        return false;
    std::vector<Decision> decisions;
    std::vector<std::string> left;
    // Tables come first because the other kinds refer to them in the scratch database. The
    // decisions keep this order, which puts views ahead of triggers when both are created again at
    // the end.
    for (const char* kind : {"table", "index", "view", "trigger"}) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i].type != kind)
                continue;
            Decision decision{&working[i], objects[i].sql, true, TableDef()};
            std::string ignored;
            // A refusal here is no failure of the copy; it only selects the replacement text
            // below, so its message is dropped.
            bool readable = scratch.Exec(objects[i].sql, ignored);
            if (readable && decision.object->type == "table") {
                readable = ParseTableDef(objects[i].sql, decision.definition, ignored)
                    && SameRowidColumn(scratch.Get(), objects[i].name, decision.definition.integerPrimaryKey);
                // The table was created but cannot be used as it is, so its name is freed for the
                // replacement text.
                if (!readable)
                    scratch.Exec("DROP TABLE " + QuoteName(objects[i].name), ignored);
            }
            if (!readable) {
                decision.storedText = false;
                decision.sql.clear();
                if (decision.object->type == "table")
                    decision.sql = WithoutNumericCollation(working[i].sql);
                else if (decision.object->type == "index")
                    decision.sql = working[i].sql;
                else
                    left.push_back(decision.object->type + " " + decision.object->name);
                // The replacement is run in the scratch database too, because later indexes, views
                // and triggers are tried against it. If even this text is refused, the whole copy
                // fails.
                if (!decision.sql.empty() && !scratch.Exec(decision.sql, error))
                    return false;
            }
            decisions.push_back(decision);
        }
    }

    // Tables and indexes take their texts in place; views and triggers go for now,
    // so that nothing fires while the values take their types.
    Database copy;
    // Without writable_schema SQLite refuses changes to sqlite_master. An early return leaves the
    // transaction open, and closing the connection rolls it back.
    if (!copy.Open(path, error) || !copy.Exec("PRAGMA writable_schema = ON; BEGIN", error))
        return false;
    for (const Decision& decision : decisions) {
        const WorkingObject& object = *decision.object;
        const bool kept = object.type == "table" || object.type == "index";
        const std::string sql = kept ? "UPDATE sqlite_master SET sql = " + QuoteText(decision.sql) : "DELETE FROM sqlite_master";
        if (!copy.Exec(sql + " WHERE type = " + QuoteText(object.type) + " AND name = " + QuoteText(object.name), error))
            return false;
    }
    // The indexes were ordered by the working copy's collations: they are put in the
    // order of the texts just given before the values change, which updates them.
    if (!copy.Exec("COMMIT", error) || !copy.Open(path, error) || !copy.Exec("BEGIN", error)
        || !copy.Exec("REINDEX", error))
        return false;
    // Assigning a column to itself makes SQLite store the value again under the declared type: the
    // text '12' in an INTEGER column becomes the number 12. Tables on their working text are
    // passed over.
    for (const Decision& decision : decisions) {
        if (decision.object->type != "table" || !decision.storedText)
            continue;
        std::string assignments;
        for (size_t c = 0; c < decision.definition.columns.size(); ++c) {
            // This column is the rowid, already an integer.
            if (int(c) == decision.definition.integerPrimaryKey)
                continue;
            const std::string column = QuoteName(decision.definition.columns[c].name);
            assignments += (assignments.empty() ? "" : ", ") + column + " = " + column;
        }
        // A table whose one column is the rowid has nothing to assign, and an UPDATE without
        // assignments is a syntax error.
        if (!assignments.empty()
            && !copy.Exec("UPDATE " + QuoteName(decision.object->name) + " SET " + assignments, error))
            return false;
    }
    if (!copy.Exec("REINDEX", error))
        return false;
    for (const Decision& decision : decisions) {
        const std::string& type = decision.object->type;
        if ((type == "view" || type == "trigger") && !decision.sql.empty() && !copy.Exec(decision.sql, error))
            return false;
    }
    if (!copy.Exec("COMMIT", error))
        return false;
    // A sound file gives the single row "ok"; otherwise the problems are joined into one message.
    // The check runs after the commit, so a failure here leaves the file in place.
    std::string verdict;
    if (!EachRow(copy.Get(), "PRAGMA integrity_check", error, [&verdict](sqlite3_stmt* row) {
            verdict += (verdict.empty() ? "" : "; ") + ColumnText(row, 0);
            return true;
        }))
        return false;
    if (verdict != "ok") {
        error = "the version 3 copy fails its integrity check: " + verdict;
        return false;
    }
    if (leftOut) {
        *leftOut = left;
    } else if (!left.empty()) {
        error = "the version 3 copy leaves out what SQLite 3 cannot read: ";
        for (size_t i = 0; i < left.size(); ++i)
            error += (i ? ", " : "") + left[i];
        return false;
    }
    return true;
}

} // namespace v2
