// Watching what each statement does to the working copy, through SQLite 3's authorizer (see
// statement_watch.h).
#include "db/v2/store/statement_watch.h"

#include <cstring>
#include <sqlite3.h>
#include <vector>

#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

namespace {

// A database of a file: main or an attached one.
bool IsFile(const char* database)
{
    // Every name but temp counts as a file. A null name gives false, so OnAuthorize tests for null
    // itself where it means every database.
    return database && std::strcmp(database, "temp") != 0;
}

} // namespace

VacuumTarget VacuumTargetOf(const char* sql)
{
    // Asked of every statement: a first word that is another bare one settles it before
    // the text is read; else the first three words only, not the whole text.
    const char first = sql ? sql[0] : 0;
    // Sees only the very first byte: SELECT stops at its s, while a leading space, comment or
    // quote goes on to the tokenizer. A null sql becomes an empty text and ends as None.
    if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && first != 'v' && first != 'V')
        return VacuumTarget::None;
    const std::string text = sql ? sql : "";
    std::vector<std::string> words;
    for (size_t offset = 0; offset < text.size() && words.size() < 3;) {
        const Token token = TokenAt(text, offset);
        offset += token.length;
        if (token.type == TokenType::Space || token.type == TokenType::Comment)
            continue;
        if (token.type == TokenType::Semicolon)
            break;
        if (words.empty() && token.type == TokenType::Keyword && token.keyword != Keyword::Vacuum)
            return VacuumTarget::None;
        words.push_back(TokenValue(text, token));
        if (!SameName(words[0], "vacuum"))
            break;
    }
    if (words.empty() || !SameName(words[0], "vacuum"))
        return VacuumTarget::None;
    // Comes before the test for main: VACUUM main INTO 'x' gives the words vacuum, main, into and
    // would otherwise pass for a VACUUM of the file. VACUUM INTO 'x' is caught by its second word.
    if (words.size() >= 2 && (SameName(words[1], "into") || (words.size() == 3 && SameName(words[2], "into"))))
        return VacuumTarget::Into;
    return words.size() == 1 || SameName(words[1], "main") ? VacuumTarget::File : VacuumTarget::Other;
}

void StatementWatch::Watch(sqlite3* db)
{
    m_db = db;
    StartStatement();
    // SQLite keeps the raw this pointer and one authorizer per connection: the watch must live as
    // long as db prepares statements, and another sqlite3_set_authorizer on db would end the
    // watching.
    sqlite3_set_authorizer(db, &StatementWatch::OnAuthorize, this);
}

void StatementWatch::StartStatement()
{
    m_analyzes = false;
    m_written.clear();
}

int StatementWatch::OnAuthorize(void* self, int action, const char* first, const char*,
                                const char* database, const char*)
{
    // One statement can report several actions and so add several databases. The answer is
    // SQLITE_OK whatever is seen: refusing is left to Check and Store::CheckStatement, once the
    // statement is prepared.
    StatementWatch& watch = *static_cast<StatementWatch*>(self);
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DELETE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        watch.m_written.insert(database ? database : "main");
        break;
    case SQLITE_ALTER_TABLE:
        // For ALTER TABLE SQLite passes the database name as the first argument, not in database.
        watch.m_written.insert(first ? first : "main");
        break;
    default:
        break;
    }
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    // Any transaction action counts, BEGIN too, since its name in first is not looked at: a moved
    // count means the schema may have changed, not that it did.
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        ++watch.m_schemaChanges;
        break;
    default:
        break;
    }
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_ALTER_TABLE:
        ++watch.m_schemaChanges;
        break;
    case SQLITE_ANALYZE:  // no database named: every one, the file's among them
        // Once true it stays so until StartStatement: an ANALYZE that reports main and then temp
        // is still refused, one of temp alone is not.
        watch.m_analyzes = watch.m_analyzes || !database || IsFile(database);
        break;
    default:
        break;
    }
    return SQLITE_OK;
}


bool StatementWatch::Check(std::string& error) const
{
    if (m_analyzes) {
        error = "ANALYZE cannot be stored in a version 2 database";
        return false;
    }
    return true;
}

} // namespace v2
