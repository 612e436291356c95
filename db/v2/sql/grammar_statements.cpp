// The statements of the 2.8 grammar besides CREATE and SELECT: INSERT, UPDATE,
// DELETE, DROP, the transaction statements, PRAGMA, COPY, ATTACH, DETACH and VACUUM.
#include "db/v2/sql/grammar_parser.h"

namespace v2 {

// Reads the statements other than CREATE and SELECT and fills the caller's Statement as it goes.
// The functions share the cursor m_pos, so what one leaves unread is where the next goes on. A
// statement function steps over its leading keyword without testing it, so the caller must have
// recognised the statement and left the cursor on that word. A false result means the statement is
// refused; fields filled before that point stay filled.
bool Parser::ParseTableTarget(Statement& statement, bool qualified)
{
    if (!ExpectName(&statement.name))
        return false;
    if (qualified && Accept(TokenType::Dot)) {
        // For main.t1 the first name read, main, moves to database and t1 then overwrites name.
        // When qualified is false, a dot stays unread here and the caller meets it next.
        statement.database = statement.name;
        return ExpectName(&statement.name);
    }
    return true;
}

bool Parser::ParseInsert(Statement& statement, bool qualified)
{
    statement.type = StatementType::Insert;
    // REPLACE INTO gives the same type and conflict as INSERT OR REPLACE.
    if (Accept(Keyword::Replace)) {
        statement.conflict = Conflict::Replace;
    } else {
        ++m_pos;  // INSERT
        if (Accept(Keyword::Or) && !ParseResolution(&statement.conflict))
            return false;
    }
    if (!Expect(Keyword::Into) || !ParseTableTarget(statement, qualified))
        return false;
    if (Accept(TokenType::LeftParen)) {
        statement.hasColumns = true;
        if (!ParseNameList(&statement.columns) || !Expect(TokenType::RightParen))
            return false;
    }
    if (Accept(Keyword::Values))
        return Expect(TokenType::LeftParen) && ParseValueList(statement.values) && Expect(TokenType::RightParen);
    // SELECT is only looked at, not taken, so that ParseSelect starts on the keyword itself.
    if (!AtKeyword(Keyword::Select))
        return SyntaxError();
    statement.select.reset(new Select);
    return ParseSelect(*statement.select);
}

bool Parser::ParseUpdate(Statement& statement, bool qualified)
{
    statement.type = StatementType::Update;
    ++m_pos;
    if (Accept(Keyword::Or) && !ParseResolution(&statement.conflict))
        return false;
    if (!ParseTableTarget(statement, qualified) || !Expect(Keyword::Set))
        return false;
    // The body runs before the comma is tested, so SET needs at least one assignment, and a comma
    // after the last one is refused because another column name must follow it.
    do {
        Assignment assignment;
        if (!ExpectName(&assignment.column) || !Expect(TokenType::Equal) || !ParseExpr(assignment.value))
            return false;
        statement.assignments.push_back(std::move(assignment));
    } while (Accept(TokenType::Comma));
    return !Accept(Keyword::Where) || ParseExpr(statement.where);
}

bool Parser::ParseDelete(Statement& statement, bool qualified)
{
    statement.type = StatementType::Delete;
    ++m_pos;
    return Expect(Keyword::From) && ParseTableTarget(statement, qualified)
        && (!Accept(Keyword::Where) || ParseExpr(statement.where));
}

bool Parser::ParseDrop(Statement& statement)
{
    ++m_pos;
    if (Accept(Keyword::Table))
        statement.type = StatementType::DropTable;
    else if (Accept(Keyword::View))
        statement.type = StatementType::DropView;
    else if (Accept(Keyword::Index))
        statement.type = StatementType::DropIndex;
    else if (Accept(Keyword::Trigger))
        statement.type = StatementType::DropTrigger;
    else
        return SyntaxError();
    return ParseTableTarget(statement, true);
}

bool Parser::ParseTransaction(Statement& statement)
{
    // The keyword is copied before the cursor moves, since Peek then shows the word after it.
    const Keyword keyword = Peek().keyword;
    ++m_pos;
    // A first word that is neither BEGIN nor ROLLBACK counts as Commit, so END and COMMIT give the
    // same tree.
    statement.type = keyword == Keyword::Begin ? StatementType::Begin
        : keyword == Keyword::Rollback         ? StatementType::Rollback
                                               : StatementType::Commit;
    // TRANSACTION, optionally with a name.
    if (Accept(Keyword::Transaction) && IsName(Peek()))
        ++m_pos;
    return statement.type != StatementType::Begin || ParseConflict(&statement.conflict);
}

bool Parser::ParsePragma(Statement& statement)
{
    statement.type = StatementType::Pragma;
    ++m_pos;
    if (!IsWord(Peek()))
        return SyntaxError();
    statement.name = Value(Peek());
    ++m_pos;
    if (Accept(TokenType::Equal)) {
        statement.hasValue = true;
        // ON is a reserved word and so no name, which is why it needs a branch of its own. The
        // value is stored in capitals however it was written.
        if (Accept(Keyword::On)) {
            statement.value = "ON";
            return true;
        }
        if (IsName(Peek())) {
            statement.value = Value(Peek());
            ++m_pos;
            return true;
        }
        // A minus is remembered before it is passed, and a plus is dropped: -5 is stored as -5, +5
        // as 5. At most one sign is taken, so +-5 is refused at the minus.
        const bool minus = At(TokenType::Minus);
        if (!Accept(TokenType::Plus))
            Accept(TokenType::Minus);
        if (!At(TokenType::Integer) && !At(TokenType::Float))
            return SyntaxError();
        statement.value = (minus ? "-" : "") + Text(Peek());
        ++m_pos;
        return true;
    }
    if (Accept(TokenType::LeftParen)) {
        statement.hasValue = true;
        return ExpectName(&statement.value) && Expect(TokenType::RightParen);
    }
    return true;
}

bool Parser::ParseCopy(Statement& statement)
{
    statement.type = StatementType::Copy;
    ++m_pos;
    if (Accept(Keyword::Or) && !ParseResolution(&statement.conflict))
        return false;
    if (!ParseTableTarget(statement, true) || !Expect(Keyword::From) || !ExpectName(&statement.file))
        return false;
    // The tab is set first because the statement may end here, without a USING clause.
    statement.delimiter = "\t";
    if (!Accept(Keyword::Using))
        return true;
    if (!Expect(Keyword::Delimiters))
        return false;
    if (!At(TokenType::String))
        return SyntaxError();
    statement.delimiter = Value(Peek());
    ++m_pos;
    return true;
}

bool Parser::ParseAttach(Statement& statement)
{
    statement.type = StatementType::Attach;
    ++m_pos;
    // DATABASE may be left out, so the result is ignored. Where the word stands here it is taken
    // as the keyword, not as the file's name.
    Accept(Keyword::Database);
    if (!IsWord(Peek()))
        return SyntaxError();
    statement.file = Value(Peek());
    ++m_pos;
    if (!Expect(Keyword::As) || !ExpectName(&statement.name))
        return false;
    // An encryption key, which version-2 files never have.
    if (Accept(Keyword::Using)) {
        if (!IsWord(Peek()))
            return SyntaxError();
        statement.value = Value(Peek());
        statement.hasValue = true;
        ++m_pos;
    }
    return true;
}

bool Parser::ParseDetach(Statement& statement)
{
    statement.type = StatementType::Detach;
    ++m_pos;
    Accept(Keyword::Database);
    return ExpectName(&statement.name);
}

bool Parser::ParseVacuum(Statement& statement)
{
    statement.type = StatementType::Vacuum;
    ++m_pos;
    // The name is optional; a token that cannot be one stays unread for the caller.
    if (IsName(Peek())) {
        statement.name = Value(Peek());
        ++m_pos;
    }
    return true;
}

} // namespace v2
