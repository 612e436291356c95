// The statement level of the recogniser: the four CREATE forms, the structure of a
// table, and the checks the engine makes while it loads a schema.
#include "db/v2/sql/grammar_parser.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace v2 {

namespace {

// The leading space lets Refuse and RefuseConstruct append this straight to a subject, giving
// "This statement cannot be stored..." or "EXPLAIN cannot be stored...".
const char kCannotStore[] = " cannot be stored in a version 2 database";

// Only these six characters go, so "VARCHAR ( 10 )" becomes "VARCHAR(10)", while a comment
// standing between the words of a type would stay in the result.
std::string WithoutSpace(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The C locale's isspace: the engine strips exactly these from a type.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            out += c;
    }
    return out;
}

bool IsSchemaTable(const std::string& name)
{
    return SameName(name, "sqlite_master") || SameName(name, "sqlite_temp_master");
}

// The token type is tested first, so a quoted identifier spelled like a keyword does not match.
bool IsOneOf(const Token& token, std::initializer_list<Keyword> keywords)
{
    if (token.type != TokenType::Keyword)
        return false;
    for (Keyword keyword : keywords) {
        if (token.keyword == keyword)
            return true;
    }
    return false;
}

// DEFAULT is a column argument but no constraint: CONSTRAINT name cannot precede it.
bool StartsColumnConstraint(const Token& token)
{
    // CONSTRAINT is left out on purpose: ParseColumnDef tests for it separately, and
    // ParseColumnConstraint uses this list for what must follow the constraint's name, so
    // "CONSTRAINT a CONSTRAINT b" is refused. NOT stands for both NOT NULL and NOT DEFERRABLE.
    return IsOneOf(token, {Keyword::Null, Keyword::Not, Keyword::Primary, Keyword::Unique, Keyword::Check,
                           Keyword::References, Keyword::Deferrable, Keyword::Collate});
}

// Decides after a comma whether another column or the first table constraint follows, and between
// constraints whether one starts without a comma. Here CONSTRAINT does belong to the list, because
// ParseTableConstraint reads a name as an item of its own.
bool StartsTableConstraint(const Token& token)
{
    return IsOneOf(token, {Keyword::Constraint, Keyword::Primary, Keyword::Unique, Keyword::Check, Keyword::Foreign});
}

} // namespace

// Sets the parser's place for the length of a C++ scope and puts the former one back on every way
// out, early returns included. A refusal inside the scope is worded before the destructor runs, so
// SyntaxError still sees the inner place. Nested scopes unwind to the outer place.
class Parser::PlaceScope {
public:
    // The old place is saved in the initializer list, before the body overwrites it.
    PlaceScope(Parser& parser, Place place) : m_parser(parser), m_saved(parser.m_place)
    {
        parser.m_place = place;
    }
    ~PlaceScope() { m_parser.m_place = m_saved; }
    // A copy would restore the saved place a second time, possibly after another scope had set a
    // new one.
    PlaceScope(const PlaceScope&) = delete;
    PlaceScope& operator=(const PlaceScope&) = delete;

private:
    Parser& m_parser;
    Place m_saved;
};

// Splits the whole text into tokens once; the parse methods then move an index over them. White
// space and comments are dropped, so the grammar does not have to skip them. The schema may be
// null, which turns off the checks against existing objects; the pointer is kept, so the schema
// has to outlive the parsing.
Parser::Parser(const std::string& sql, const StoredSchema* schema) : m_sql(sql), m_schema(schema)
{
    // One token for every four bytes is only a guess to save reallocations: 100 bytes reserve 26
    // places, and the vector grows if more are needed.
    m_tokens.reserve(sql.size() / 4 + 1);
    // At the end of the text the engine supplies a ; that names the last token read,
    // whatever it was: a comment or white space too.
    m_end.type = TokenType::Semicolon;
    // The step is the length of the token just read, so the loop relies on ReadTokenAt giving at
    // least one byte for every token. For "CREATE x " the last token is the space, and m_end
    // finishes with offset 8 and length 1.
    for (size_t offset = 0; offset < sql.size(); offset += m_end.length) {
        Token& token = m_tokens.emplace_back();
        ReadTokenAt(sql, offset, token);
        // Copied before pop_back, which would leave the reference to the token dangling.
        m_end.offset = token.offset;
        m_end.length = token.length;
        if (token.type == TokenType::Space || token.type == TokenType::Comment)
            m_tokens.pop_back();
    }
}

// ---- Token cursor ----

const Token& Parser::Peek(size_t ahead) const
{
    // An index past the last token yields m_end, a semicolon, at any distance. Lookahead therefore
    // needs no bounds check, and a last statement without its ; parses like one that has it.
    const size_t index = m_pos + ahead;
    return index < m_tokens.size() ? m_tokens[index] : m_end;
}

bool Parser::At(TokenType type, size_t ahead) const
{
    return Peek(ahead).type == type;
}

bool Parser::AtKeyword(Keyword keyword, size_t ahead) const
{
    const Token& token = Peek(ahead);
    return token.type == TokenType::Keyword && token.keyword == keyword;
}

// On a mismatch the cursor stays put, so calls can be tried one after another as alternatives.
// Accepting the supplied semicolon at the end moves m_pos to one past m_tokens.size(), which is
// why tests for the end compare with < or >= and not with ==.
bool Parser::Accept(TokenType type)
{
    if (!At(type))
        return false;
    ++m_pos;
    return true;
}

bool Parser::Accept(Keyword keyword)
{
    if (!AtKeyword(keyword))
        return false;
    ++m_pos;
    return true;
}

// SyntaxError returns false, so a failed Expect has already set the messages and callers can chain
// it with && or return at once.
bool Parser::Expect(TokenType type)
{
    return Accept(type) || SyntaxError();
}

bool Parser::Expect(Keyword keyword)
{
    return Accept(keyword) || SyntaxError();
}

std::string Parser::Text(const Token& token) const
{
    return TokenText(m_sql, token);
}

std::string Parser::Value(const Token& token) const
{
    return TokenValue(m_sql, token);
}

// The narrowest of three nested sets: IsWord adds strings to it, and IsName adds the join keywords
// to IsWord. COLLATE takes an id, a column type is built from words, and tables, columns and
// constraints take any name.
bool Parser::IsId(const Token& token) const
{
    return token.type == TokenType::Id
        || (token.type == TokenType::Keyword && ClassOf(token.keyword) == KeywordClass::Fallback);
}

bool Parser::IsWord(const Token& token) const
{
    return IsId(token) || token.type == TokenType::String;
}

bool Parser::IsName(const Token& token) const
{
    return IsWord(token)
        || (token.type == TokenType::Keyword && ClassOf(token.keyword) == KeywordClass::Join);
}

// A null value means the name is checked and passed over, as with the name of a constraint, which
// is not kept.
bool Parser::ExpectName(std::string* value)
{
    if (!IsName(Peek()))
        return SyntaxError();
    if (value)
        *value = Value(Peek());
    ++m_pos;
    return true;
}

bool Parser::ExpectId(std::string* value)
{
    if (!IsId(Peek()))
        return SyntaxError();
    if (value)
        *value = Value(Peek());
    ++m_pos;
    return true;
}

// For "main.t" name receives "t" and qualified "main.t"; for a plain "t" both are "t". Callers
// compare the two to learn whether a database was given. The dot is joined without spaces, however
// the text was written.
bool Parser::ExpectTableName(std::string* name, std::string* qualified)
{
    std::string first, second;
    if (!ExpectName(&first))
        return false;
    const bool dotted = Accept(TokenType::Dot);
    if (dotted && !ExpectName(&second))
        return false;
    if (name)
        *name = dotted ? second : first;
    if (qualified)
        *qualified = dotted ? first + "." + second : first;
    return true;
}

// ---- Refusals ----

std::string Parser::SyntaxMessage() const
{
    // At the end of the text this is m_end, which carries the position of the last token read, so
    // "CREATE TABLE t" gives: near "t": syntax error.
    const Token& token = Peek();
    // The engine names the whole token; a comment or string left open can be the
    // rest of a long text, so the message shows only its start.
    const size_t kShown = 200;
    std::string shown = Text(token);
    if (shown.size() > kShown) {
        // shown[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx)
        // the cut moves back to the lead byte, so the character goes as a whole: one of three
        // bytes starting at 199 makes the cut 199 instead of 200.
        size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 sequence
        shown = shown.substr(0, cut) + "...";
    }
    return token.type == TokenType::Illegal ? "unrecognized token: \"" + shown + "\""
                                            : "near \"" + shown + "\": syntax error";
}

// Moves the cursor to the first unreadable token from here on, if there is one, even past a
// semicolon into later statements. SyntaxMessage and Position then both speak of that token.
bool Parser::SyntaxError()
{
    // The engine reads on after a syntax error, and a token it cannot read at all,
    // later in the text, then replaces the message.
    for (size_t i = m_pos; i < m_tokens.size(); ++i) {
        if (m_tokens[i].type == TokenType::Illegal) {
            m_pos = i;
            break;
        }
    }
    // An empty result means no particular construct was recognised, and the message speaks of the
    // statement in general.
    const std::string construct = NameConstruct();
    return construct.empty() ? Refuse(SyntaxMessage()) : RefuseConstruct(construct, SyntaxMessage());
}

// Keeps two texts: the engine's own wording, and a sentence for the reader that contains it. The
// return value is always false so that a check can end with "return Refuse(...)".
bool Parser::Refuse(const std::string& engineMessage)
{
    m_engineMessage = engineMessage;
    m_message = "This statement" + std::string(kCannotStore) + ": " + engineMessage;
    return false;
}

// Here the reader's sentence names just the construct; the engine's wording is kept apart in
// m_engineMessage.
bool Parser::RefuseConstruct(const std::string& construct, const std::string& engineMessage)
{
    m_engineMessage = engineMessage;
    m_message = construct + kCannotStore;
    return false;
}

// ---- Statements ----

Parser::Step Parser::Next(Statement& statement)
{
    // Past the last token At would report the supplied semicolon forever, so without the bound
    // this loop would not end. Empty statements such as ";;" are skipped and not reported.
    while (m_pos < m_tokens.size() && At(TokenType::Semicolon))
        ++m_pos;
    if (m_pos >= m_tokens.size())
        return Step::End;
    // Each statement starts from fresh output, place and kind, so nothing from the one before
    // reaches its messages. The start is the first real token, without the comments or space
    // before it.
    statement = Statement();
    statement.start = Peek().offset;
    m_place = Place::Other;
    m_kind = StatementKind::Other;
    m_namePos = 0;  // no name read yet: a name never stands first
    // A refusal leaves the cursor where the trouble was found, not at the start of the next
    // statement; Skip can move on from there.
    if (!ParseStatement(statement))
        return Step::Refused;
    // The ; that ended it was read last; at the end of the text it stands for the end.
    const bool semicolon = m_pos - 1 < m_tokens.size() && m_tokens[m_pos - 1].type == TokenType::Semicolon;
    // The end excludes the semicolon. At the end of the text it takes in trailing space and
    // comments, which lastTokenEnd leaves out.
    statement.end = semicolon ? m_tokens[m_pos - 1].offset : m_sql.size();
    // "CREATE VIEW v AS SELECT 1;" has seven tokens and leaves m_pos at 7, so the last one before
    // the ; is 5. Without the ; there are six tokens and m_pos is again 7, one past the size; min
    // brings it to 6 and the last is again 5. A statement never starts with a semicolon, so the
    // index cannot fall below 0.
    const size_t last = semicolon ? m_pos - 2 : std::min(m_pos, m_tokens.size()) - 1;
    statement.lastTokenEnd = m_tokens[last].offset + m_tokens[last].length;
    return Step::Statement;
}

// Byte offset of the cursor, or the length of the text once all tokens are read, even when m_pos
// stands beyond the end.
size_t Parser::Position() const
{
    return m_pos < m_tokens.size() ? m_tokens[m_pos].offset : m_sql.size();
}

// Looks ahead without moving the cursor. Every token counts as a word, brackets and commas too,
// and the list is shorter than count when a semicolon or the end comes first.
std::vector<std::string> Parser::NextWords(size_t count) const
{
    size_t pos = m_pos;
    while (pos < m_tokens.size() && m_tokens[pos].type == TokenType::Semicolon)
        ++pos;
    std::vector<std::string> words;
    for (; pos < m_tokens.size() && words.size() < count && m_tokens[pos].type != TokenType::Semicolon; ++pos)
        words.push_back(Value(m_tokens[pos]));
    return words;
}

// Passes over tokens up to and including the next semicolon without parsing them, and gives the
// range as [start, end) with the semicolon outside. It begins at the cursor, so after a refusal
// the range covers just the rest of that statement. A semicolon inside a trigger body ends the
// range as well. At the end of the text it returns false and leaves both arguments alone.
bool Parser::Skip(size_t& start, size_t& end)
{
    while (m_pos < m_tokens.size() && At(TokenType::Semicolon))
        ++m_pos;
    if (m_pos >= m_tokens.size())
        return false;
    start = m_tokens[m_pos].offset;
    while (m_pos < m_tokens.size() && !At(TokenType::Semicolon))
        ++m_pos;
    end = Position();
    if (m_pos < m_tokens.size())
        ++m_pos;
    return true;
}

// Picks the parser by the first keyword, then requires the closing semicolon. With m_allStatements
// off, CREATE is the only form accepted.
bool Parser::ParseStatement(Statement& statement)
{
    if (AtKeyword(Keyword::Explain)) {
        // EXPLAIN only lists the program: a stored text that starts with it creates nothing.
        if (!m_allStatements)
            return RefuseConstruct("EXPLAIN", "EXPLAIN creates nothing");
        ++m_pos;
        statement.explain = true;
    }
    // Tested before the dispatch, so an unreadable first token is reported as such and not as "not
    // a CREATE statement".
    if (At(TokenType::Illegal))
        return SyntaxError();
    // A string or name never closed runs to the end of the text, where the engine reads
    // on past it: a statement that is typed is refused; a stored text keeps it.
    if (m_allStatements || m_asNew) {
        // This runs before any grammar, so an open string is reported ahead of a syntax error that
        // comes earlier in the statement. The scan stops at this statement's semicolon, and the
        // cursor moves to the token so that Position points at it.
        for (size_t i = m_pos; i < m_tokens.size() && m_tokens[i].type != TokenType::Semicolon; ++i) {
            if (m_tokens[i].open) {
                m_pos = i;
                return Refuse("unrecognized token: \"" + Text(m_tokens[i]) + "\"");
            }
        }
    }
    bool parsed = false;
    if (AtKeyword(Keyword::Create)) {
        parsed = ParseCreate(statement);
    } else if (!m_allStatements) {
        // The messages are set by hand because this sentence lists what is allowed, and Refuse
        // would begin it with "This statement".
        m_engineMessage = "not a CREATE statement";
        m_message = "Only CREATE TABLE, INDEX, VIEW and TRIGGER statements can be stored in a version 2 database";
        return false;
    } else if (AtKeyword(Keyword::Select)) {
        statement.type = StatementType::Select;
        statement.select.reset(new Select);
        parsed = ParseSelect(*statement.select);
    } else if (AtKeyword(Keyword::Insert) || AtKeyword(Keyword::Replace)) {
        // The last argument tells a statement standing alone (true) from a step in a trigger body,
        // where ParseTriggerStep passes false.
        parsed = ParseInsert(statement, true);
    } else if (AtKeyword(Keyword::Update)) {
        parsed = ParseUpdate(statement, true);
    } else if (AtKeyword(Keyword::Delete)) {
        parsed = ParseDelete(statement, true);
    } else if (AtKeyword(Keyword::Drop)) {
        parsed = ParseDrop(statement);
    } else if (AtKeyword(Keyword::Begin) || AtKeyword(Keyword::Commit) || AtKeyword(Keyword::End)
               || AtKeyword(Keyword::Rollback)) {
        parsed = ParseTransaction(statement);
    } else if (AtKeyword(Keyword::Pragma)) {
        parsed = ParsePragma(statement);
    } else if (AtKeyword(Keyword::Copy)) {
        parsed = ParseCopy(statement);
    } else if (AtKeyword(Keyword::Attach)) {
        parsed = ParseAttach(statement);
    } else if (AtKeyword(Keyword::Detach)) {
        parsed = ParseDetach(statement);
    } else if (AtKeyword(Keyword::Vacuum)) {
        parsed = ParseVacuum(statement);
    } else {
        parsed = SyntaxError();
    }
    if (!parsed)
        return false;
    // Next counts on this semicolon being consumed when it works out where the statement ended.
    return Expect(TokenType::Semicolon);
}

// The caller has seen CREATE but not consumed it. TEMP goes with tables, views and triggers;
// "CREATE TEMP INDEX i" falls through to a syntax error near INDEX.
bool Parser::ParseCreate(Statement& statement)
{
    ++m_pos;
    statement.temp = Accept(Keyword::Temp);
    if (Accept(Keyword::Table))
        return ParseCreateTable(statement);
    if (Accept(Keyword::View))
        return ParseCreateView(statement);
    if (Accept(Keyword::Trigger))
        return ParseCreateTrigger(statement);
    if (!statement.temp && Accept(Keyword::Index))
        return ParseCreateIndex(statement);
    if (!statement.temp && Accept(Keyword::Unique)) {
        statement.unique = true;
        return Expect(Keyword::Index) && ParseCreateIndex(statement);
    }
    return SyntaxError();
}

// The names of the engine's own schema tables are refused even without a schema. FindTable matches
// views too, so a table and a view cannot share a name, and neither may take the name of an index.
bool Parser::CheckNewName(const Token& nameToken, const std::string& name)
{
    if (IsSchemaTable(name) || (m_schema && FindTable(name)))
        return Refuse("table " + Text(nameToken) + " already exists");
    if (m_schema) {
        for (const std::string& index : m_schema->indexes) {
            if (SameName(index, name))
                return Refuse("there is already an index named " + name);
        }
    }
    return true;
}

// Reads m_schema without a test, so callers must make sure it is not null. The result points into
// the schema's own list, and is null when no table or view has the name.
const StoredSchema::Table* Parser::FindTable(const std::string& name) const
{
    for (const StoredSchema::Table& table : m_schema->tables) {
        if (SameName(table.name, name))
            return &table;
    }
    return nullptr;
}

// ---- CREATE TABLE ----

bool Parser::ParseCreateTable(Statement& statement)
{
    statement.type = StatementType::CreateTable;
    m_kind = StatementKind::Table;
    m_namePos = m_pos;
    // Copied before ExpectName moves on, because the refusal quotes the name as it was written,
    // quotes included.
    const Token nameToken = Peek();
    // The name is checked before the columns are read, so a name already taken is reported ahead
    // of any error in the definition.
    if (!ExpectName(&statement.name) || !CheckNewName(nameToken, statement.name))
        return false;
    // A table made from a query has no column list to read: statement.table stays empty and the
    // columns follow from the query.
    if (Accept(Keyword::As)) {
        m_kind = StatementKind::TableAsSelect;
        statement.select.reset(new Select);
        return ParseSelect(*statement.select);
    }
    TableDef& table = statement.table;
    table.name = statement.name;
    // Shared by all column and table constraints of this table, so a key on a column and another
    // at the end of the list are seen as two.
    bool hasPrimaryKey = false;
    // A column definition is read first without looking for a constraint, so a table needs at
    // least one column.
    if (!Expect(TokenType::LeftParen) || !ParseColumnDef(table, hasPrimaryKey))
        return false;
    while (Accept(TokenType::Comma)) {
        if (StartsTableConstraint(Peek())) {
            // Table constraints come after every column; between them the comma is optional.
            do {
                if (!ParseTableConstraint(table, hasPrimaryKey))
                    return false;
            } while (Accept(TokenType::Comma) || StartsTableConstraint(Peek()));
            // Once constraints have begun no column may follow. In "(a, UNIQUE(a), b)" the b is
            // handed to ParseTableConstraint, which refuses it.
            break;
        }
        if (!ParseColumnDef(table, hasPrimaryKey))
            return false;
    }
    return Expect(TokenType::RightParen);
}

bool Parser::ParseColumnDef(TableDef& table, bool& hasPrimaryKey)
{
    ColumnDef column;
    if (!ExpectName(&column.name))
        return false;
    if (ColumnIndex(table, column.name) >= 0)
        return Refuse("duplicate column name: " + column.name);
    if (!ParseColumnType(column))
        return false;
    // The column joins the table before its constraints are read, because PRIMARY KEY and UNIQUE
    // look it up there by name. From here on changes must go to table.columns.back(), not to the
    // local copy.
    table.columns.push_back(column);
    // DEFAULT and constraints may come in any order and number, with nothing between them.
    for (;;) {
        if (Accept(Keyword::Default)) {
            if (!ParseDefaultValue(table.columns.back()))
                return false;
        } else if (AtKeyword(Keyword::Constraint) || StartsColumnConstraint(Peek())) {
            if (!ParseColumnConstraint(table, hasPrimaryKey))
                return false;
        } else {
            break;
        }
    }
    ColumnDef& added = table.columns.back();
    // Worked out last, since COLLATE can stand anywhere among the constraints and, when present,
    // decides in place of the type.
    added.isText = IsTextType(added.collateName.empty() ? added.typeText : added.collateName);
    return true;
}

// The type is optional: if no word follows the name, all type fields keep their initial values.
// Otherwise declaredType is the text as written and typeText the form the engine keeps.
bool Parser::ParseColumnType(ColumnDef& column)
{
    if (!IsWord(Peek()))
        return true;
    const Token first = Peek();
    column.typeOffset = first.offset;
    Token last = first;
    ++m_pos;
    // The supplied end token is a semicolon and not a word, so the index stays within m_tokens.
    while (IsWord(Peek()))
        last = m_tokens[m_pos++];
    if (!At(TokenType::LeftParen)) {
        // Without a size the engine keeps the first word only.
        column.typeText = WithoutSpace(Text(first));
        // For "a UNSIGNED BIG INT" typeText is "UNSIGNED" and declaredType "UNSIGNED BIG INT".
        column.declaredType = m_sql.substr(first.offset, last.offset + last.length - first.offset);
        return true;
    }
    ++m_pos;
    // One or two sizes, as in NUMERIC(10, 2), each with an optional sign.
    if (!ParseSignedInteger() || (Accept(TokenType::Comma) && !ParseSignedInteger()))
        return false;
    const Token close = Peek();
    if (!Expect(TokenType::RightParen))
        return false;
    column.declaredType = m_sql.substr(first.offset, close.offset + close.length - first.offset);
    // With a size every word is kept: "LONG VARCHAR ( 10 )" gives "LONGVARCHAR(10)".
    column.typeText = WithoutSpace(column.declaredType);
    return true;
}

bool Parser::ParseDefaultValue(ColumnDef& column)
{
    const Token& token = Peek();
    // Set for DEFAULT NULL too; defaultIsNull then tells that case from a default with a value.
    column.hasDefault = true;
    if (AtKeyword(Keyword::Null)) {
        ++m_pos;
        column.defaultIsNull = true;
        return true;
    }
    // A bare word is taken as the value itself, so DEFAULT abc works like a string. Expressions
    // are not accepted.
    if (token.type == TokenType::String || IsId(token) || token.type == TokenType::Integer
        || token.type == TokenType::Float) {
        column.defaultValue = Value(token);
        ++m_pos;
        return true;
    }
    // A sign before a number: the engine keeps a minus and drops a plus.
    const bool minus = At(TokenType::Minus);
    if (Accept(TokenType::Plus) || Accept(TokenType::Minus)) {
        if (At(TokenType::Integer) || At(TokenType::Float)) {
            // The sign is put back from the token, so both "-5" and "- 5" give "-5", and "+5"
            // gives "5".
            column.defaultValue = (minus ? "-" : "") + Text(Peek());
            ++m_pos;
            return true;
        }
    }
    return SyntaxError();
}

// Reads one constraint of the column added last. What the engine needs later goes into the table;
// names, sort orders, CHECK expressions and deferral are checked for grammar and dropped.
bool Parser::ParseColumnConstraint(TableDef& table, bool& hasPrimaryKey)
{
    if (Accept(Keyword::Constraint)) {
        if (!ExpectName())
            return false;
        if (!StartsColumnConstraint(Peek()))
            return SyntaxError();
    }
    ColumnDef& column = table.columns.back();
    const std::vector<std::string> self{column.name};
    Conflict conflict = Conflict::None;
    if (Accept(Keyword::Null))
        return ParseConflict();
    // NOT begins two constraints, and Accept would consume it, so the token after it is looked at
    // first.
    if (AtKeyword(Keyword::Deferrable) || (AtKeyword(Keyword::Not) && AtKeyword(Keyword::Deferrable, 1)))
        return ParseDeferClause();
    if (Accept(Keyword::Not)) {
        column.notNull = true;
        return Expect(Keyword::Null) && ParseConflict(&column.notNullConflict);
    }
    if (Accept(Keyword::Primary)) {
        if (!Expect(Keyword::Key))
            return false;
        if (!Accept(Keyword::Asc))
            Accept(Keyword::Desc);
        // The conflict clause follows the key in the text but is stored with it, so it must be
        // read before the key is added.
        return ParseConflict(&conflict) && AddPrimaryKey(table, hasPrimaryKey, self, conflict);
    }
    if (Accept(Keyword::Unique))
        return ParseConflict(&conflict) && AddAutoIndex(table, self, false, conflict);
    ExprPtr check;
    // The column form needs its brackets, while the table form hands everything to ParseExpr.
    if (Accept(Keyword::Check))
        return Expect(TokenType::LeftParen) && ParseExpr(check) && Expect(TokenType::RightParen) && ParseConflict();
    if (Accept(Keyword::Collate))
        return ExpectId(&column.collateName);
    ForeignKey key;
    key.columns.push_back(column.name);
    // The token after REFERENCES, remembered so that the message can quote the parent table as
    // written once the cursor has passed it.
    const size_t tablePos = m_pos + 1;
    if (!ParseReferences(key))
        return false;
    // A column may name one parent column or none: "a REFERENCES p(x, y)" is refused.
    if (key.parentColumns.size() > 1) {
        return Refuse("foreign key on " + column.name + " should reference only one column of table "
                      + Text(m_tokens[tablePos]));
    }
    table.foreignKeys.push_back(std::move(key));
    return true;
}

bool Parser::ParseTableConstraint(TableDef& table, bool& hasPrimaryKey)
{
    std::vector<std::string> names;
    Conflict conflict = Conflict::None;
    // A name is a complete item by itself. "CONSTRAINT c UNIQUE(a)" takes two rounds of the loop
    // in ParseCreateTable, which needs no comma between them, and "CONSTRAINT c" with nothing
    // after it passes as well.
    if (Accept(Keyword::Constraint))
        return ExpectName();
    if (Accept(Keyword::Primary)) {
        return Expect(Keyword::Key) && ParseKeyList(names, Place::KeyColumns) && ParseConflict(&conflict)
            && AddPrimaryKey(table, hasPrimaryKey, names, conflict);
    }
    if (Accept(Keyword::Unique)) {
        return ParseKeyList(names, Place::KeyColumns) && ParseConflict(&conflict)
            && AddAutoIndex(table, names, false, conflict);
    }
    ExprPtr check;
    if (Accept(Keyword::Check))
        return ParseExpr(check) && ParseConflict();
    if (!Expect(Keyword::Foreign))
        return false;
    ForeignKey key;
    if (!Expect(Keyword::Key) || !ParseKeyList(key.columns, Place::KeyColumns) || !ParseReferences(key))
        return false;
    names = key.columns;
    if (AtKeyword(Keyword::Not) || AtKeyword(Keyword::Deferrable)) {
        if (!ParseDeferClause())
            return false;
    }
    const std::vector<std::string>& parentColumns = key.parentColumns;
    // Leaving out the parent columns is allowed; if given, they must pair up, so FOREIGN KEY(a, b)
    // REFERENCES p(x) fails with 2 against 1.
    if (!parentColumns.empty() && parentColumns.size() != names.size())
        return Refuse("number of columns in foreign key does not match the number of columns in the referenced table");
    // The columns of this table are checked here. Whether the parent table exists is not looked
    // at.
    for (const std::string& name : names) {
        if (ColumnIndex(table, name) < 0)
            return Refuse("unknown column \"" + name + "\" in foreign key definition");
    }
    table.foreignKeys.push_back(std::move(key));
    return true;
}

// Reads a bracketed list of one or more names and appends them to names. ASC and DESC are accepted
// after each and dropped, so a list with them and one without give the same result.
bool Parser::ParseKeyList(std::vector<std::string>& names, Place place)
{
    PlaceScope scope(*this, place);
    if (!Expect(TokenType::LeftParen))
        return false;
    do {
        std::string name;
        if (!ExpectName(&name))
            return false;
        names.push_back(name);
        if (!Accept(Keyword::Asc))
            Accept(Keyword::Desc);
    } while (Accept(TokenType::Comma));
    return Expect(TokenType::RightParen);
}

bool Parser::ParseNameList(std::vector<std::string>* names)
{
    do {
        std::string name;
        if (!ExpectName(&name))
            return false;
        if (names)
            names->push_back(name);
    } while (Accept(TokenType::Comma));
    return true;
}

// Without ON the target is left as it was, so callers start it at Conflict::None. A null target
// means the clause is read but not kept.
bool Parser::ParseConflict(Conflict* conflict)
{
    if (!Accept(Keyword::On))
        return true;
    return Expect(Keyword::Conflict) && ParseResolution(conflict);
}

bool Parser::ParseResolution(Conflict* conflict)
{
    static const std::pair<Keyword, Conflict> kChoices[] = {
        {Keyword::Rollback, Conflict::Rollback}, {Keyword::Abort, Conflict::Abort}, {Keyword::Fail, Conflict::Fail},
        {Keyword::Ignore, Conflict::Ignore},     {Keyword::Replace, Conflict::Replace},
    };
    for (const auto& choice : kChoices) {
        if (Accept(choice.first)) {
            if (conflict)
                *conflict = choice.second;
            return true;
        }
    }
    // No choice matched, so the cursor still stands on the unknown word and the message names it.
    return SyntaxError();
}

// Only the parent table and its columns go into the key. The MATCH and ON clauses may be repeated
// in any order and are checked for grammar alone.
bool Parser::ParseReferences(ForeignKey& key)
{
    if (!Expect(Keyword::References) || !ExpectName(&key.parentTable))
        return false;
    if (At(TokenType::LeftParen) && !ParseKeyList(key.parentColumns, Place::KeyColumns))
        return false;
    for (;;) {
        if (Accept(Keyword::Match)) {
            if (!ExpectName())
                return false;
        } else if (Accept(Keyword::On)) {
            if (!(Accept(Keyword::Delete) || Accept(Keyword::Update) || Accept(Keyword::Insert)))
                return SyntaxError();
            if (Accept(Keyword::Set)) {
                if (!(Accept(Keyword::Null) || Accept(Keyword::Default)))
                    return SyntaxError();
            } else if (!(Accept(Keyword::Cascade) || Accept(Keyword::Restrict))) {
                return SyntaxError();
            }
        } else {
            return true;
        }
    }
}

// Records nothing: deferral has no effect on what is stored. INITIALLY may be left out, but if
// present must be followed by DEFERRED or IMMEDIATE.
bool Parser::ParseDeferClause()
{
    Accept(Keyword::Not);
    if (!Expect(Keyword::Deferrable))
        return false;
    if (Accept(Keyword::Initially) && !(Accept(Keyword::Deferred) || Accept(Keyword::Immediate)))
        return SyntaxError();
    return true;
}

int Parser::ColumnIndex(const TableDef& table, const std::string& name) const
{
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (SameName(table.columns[i].name, name))
            return int(i);
    }
    return -1;
}

bool Parser::AddPrimaryKey(TableDef& table, bool& hasPrimaryKey, const std::vector<std::string>& names,
                           Conflict conflict)
{
    if (hasPrimaryKey)
        return Refuse("table \"" + table.name + "\" has more than one primary key");
    hasPrimaryKey = true;
    // A key of one column whose kept type is INTEGER makes that column the rowid.
    const int index = names.size() == 1 ? ColumnIndex(table, names[0]) : -1;
    // The kept type decides: "a INTEGER UNSIGNED PRIMARY KEY" keeps "INTEGER" and becomes the
    // rowid, while INT or INTEGER(4) does not and gets an automatic index. The rowid key adds
    // nothing to autoIndexes or keys.
    if (index >= 0 && SameName(table.columns[index].typeText, "INTEGER")) {
        table.integerPrimaryKey = index;
        table.integerPrimaryKeyConflict = conflict;
        return true;
    }
    return AddAutoIndex(table, names, true, conflict);
}

// Turns names into column positions and adds nothing to the table if one is unknown. Both lists
// grow together, so entry i of autoIndexes and entry i of keys describe the same constraint, in
// the order of the text. Equal constraints are not merged.
bool Parser::AddAutoIndex(TableDef& table, const std::vector<std::string>& names, bool primary, Conflict conflict)
{
    KeyConstraint key;
    key.primary = primary;
    key.conflict = conflict;
    for (const std::string& name : names) {
        const int index = ColumnIndex(table, name);
        if (index < 0)
            return Refuse("table " + table.name + " has no column named " + name);
        key.columns.push_back(index);
    }
    table.autoIndexes.push_back(key.columns);
    table.keys.push_back(key);
    return true;
}

// ---- CREATE INDEX, VIEW, TRIGGER ----

bool Parser::ParseCreateIndex(Statement& statement)
{
    statement.type = StatementType::CreateIndex;
    m_kind = StatementKind::Index;
    m_namePos = m_pos;
    std::string onTable, target;
    std::vector<std::string>& columns = statement.columns;
    if (!ExpectName(&statement.name) || !Expect(Keyword::On) || !ExpectTableName(&onTable, &target))
        return false;
    statement.tableName = onTable;
    // For "main.t" the lengths are 6 and 1, so 6 - 1 - 1 = 4 characters remain: "main".
    if (target != onTable)
        statement.database = target.substr(0, target.size() - onTable.size() - 1);
    if (!ParseKeyList(columns, Place::IndexColumns) || !ParseConflict(&statement.conflict))
        return false;
    // ParseStatement would test for the semicolon too, but only after the checks below; testing
    // here lets a syntax error win over a missing table.
    if (!At(TokenType::Semicolon))
        return SyntaxError();
    // The engine makes the index, and its checks, once the whole statement is read.
    if (IsSchemaTable(onTable))
        return Refuse("table " + onTable + " may not be indexed");
    // Without a schema the grammar is all that can be checked.
    if (!m_schema)
        return true;
    const StoredSchema::Table* table = FindTable(onTable);
    if (!table)
        return Refuse("no such table: " + target);
    if (table->isView)
        return Refuse("views may not be indexed");
    for (const std::string& column : columns) {
        // When the columns are not known every name counts as found, so the index is not refused
        // on a guess.
        bool found = !table->columnsKnown;
        for (const std::string& name : table->columns)
            found = found || SameName(name, column);
        if (!found)
            return Refuse("table " + table->name + " has no column named " + column);
    }
    return true;
}

bool Parser::ParseCreateView(Statement& statement)
{
    statement.type = StatementType::CreateView;
    m_kind = StatementKind::View;
    m_namePos = m_pos;
    const Token nameToken = Peek();
    statement.select.reset(new Select);
    if (!ExpectName(&statement.name) || !Expect(Keyword::As) || !ParseSelect(*statement.select))
        return false;
    if (!At(TokenType::Semicolon))
        return SyntaxError();
    // Unlike a table, a view has its name checked after the whole query is read, so a syntax error
    // in the query is reported first.
    return CheckNewName(nameToken, statement.name) && CheckViewSources(statement.name, statement.temp);
}

// Checks that the tables a view reads exist and that its USING columns do. It applies to
// statements treated as new and needs a schema; otherwise the view passes unchecked.
bool Parser::CheckViewSources(const std::string& view, bool temp)
{
    if (!m_asNew || !m_schema)
        return true;
    auto hasColumn = [](const StoredSchema::Table* table, const std::string& column) {
        // Unknown columns (a view, a table made from a query) cannot be checked here.
        if (!table || table->isView || !table->columnsKnown)
            return true;
        for (const std::string& name : table->columns)
            if (SameName(name, column))
                return true;
        return false;
    };
    for (size_t i = 0; i < m_from.size(); ++i) {
        const FromNote& item = m_from[i];
        if (item.on && !item.usingColumns.empty())
            return Refuse("cannot have both ON and USING clauses in the same join");
        // A temporary view may read any database's tables, which the file's schema does not hold.
        if (!item.isTable || (temp && !item.database.empty()))
            continue;
        // A database may be spelled out only as main, since a stored view can read its own file's
        // tables and no others.
        if (!item.database.empty() && !SameName(item.database, "main"))
            return Refuse("view " + view + " cannot reference objects in database " + item.database);
        if (!FindTable(item.table))
            return Refuse("no such table: main." + item.table);
    }
    for (const std::string& table : m_subqueryTables)
        if (!FindTable(table))
            return Refuse("no such table: " + table);
    // Starts at 1 because the first item has nothing to its left. The columns are compared with
    // the item directly before, not with all earlier ones; an item that is no table gives null,
    // which hasColumn lets pass.
    for (size_t i = 1; i < m_from.size(); ++i) {
        const StoredSchema::Table* left = m_from[i - 1].isTable ? FindTable(m_from[i - 1].table) : nullptr;
        const StoredSchema::Table* right = m_from[i].isTable ? FindTable(m_from[i].table) : nullptr;
        for (const std::string& column : m_from[i].usingColumns)
            if (!hasColumn(left, column) || !hasColumn(right, column))
                return Refuse("cannot join using column " + column + " - column not present in both tables");
    }
    return true;
}

// Reads the header, checks it against the schema, then reads the steps into statement.steps. The
// order matters for the message: an unknown table is reported before an error in the body.
bool Parser::ParseCreateTrigger(Statement& statement)
{
    statement.type = StatementType::CreateTrigger;
    m_kind = StatementKind::Trigger;
    m_namePos = m_pos;
    const Token nameToken = Peek();
    if (!ExpectName(&statement.name))
        return false;
    std::string& timing = statement.timing;
    // The timing used when no word is given; an explicit BEFORE is simply passed over below.
    timing = "BEFORE";
    bool onView = false;  // INSTEAD OF
    if (Accept(Keyword::After)) {
        timing = "AFTER";
    } else if (Accept(Keyword::Instead)) {
        if (!Expect(Keyword::Of))
            return false;
        timing = "INSTEAD OF";
        onView = true;
    } else {
        Accept(Keyword::Before);
    }
    if (Accept(Keyword::Update)) {
        statement.event = "UPDATE";
        if (Accept(Keyword::Of) && !ParseNameList(&statement.ofColumns))
            return false;
    } else if (Accept(Keyword::Delete)) {
        statement.event = "DELETE";
    } else if (Accept(Keyword::Insert)) {
        statement.event = "INSERT";
    } else {
        return SyntaxError();
    }
    std::string onTable, target;
    if (!Expect(Keyword::On) || !ExpectTableName(&onTable, &target))
        return false;
    statement.tableName = onTable;
    if (target != onTable)
        statement.database = target.substr(0, target.size() - onTable.size() - 1);
    if (Accept(Keyword::For)) {
        if (!Expect(Keyword::Each))
            return false;
        // ROW and STATEMENT are both accepted and neither is recorded.
        if (!Accept(Keyword::Row) && !Accept(Keyword::Statement))
            return SyntaxError();
    }
    if (Accept(Keyword::When) && !ParseExpr(statement.when))
        return false;
    // Taken before BEGIN is consumed, so the body's text includes that word.
    statement.bodyStart = Peek().offset;
    if (!Expect(Keyword::Begin))
        return false;

    // The engine checks the header before it reads the body.
    const StoredSchema::Table* table = m_schema ? FindTable(onTable) : nullptr;
    // A null table can also mean there is no schema, hence the second test. The engine's schema
    // tables are let through here so that they get the system table message below.
    if (m_schema && !table && !IsSchemaTable(onTable))
        return Refuse("no such table: " + target);
    if (m_schema) {
        for (const std::string& trigger : m_schema->triggers) {
            if (SameName(trigger, statement.name))
                return Refuse("trigger " + Text(nameToken) + " already exists");
        }
    }
    // Covers every name that starts with these seven characters, and works without a schema.
    if (onTable.size() >= 7 && SameName(onTable.substr(0, 7), "sqlite_"))
        return Refuse("cannot create trigger on system table");
    // The timing must fit the target: a view takes INSTEAD OF and nothing else, and a table takes
    // anything but that.
    if (table && table->isView && !onView)
        return Refuse("cannot create " + timing + " trigger on view: " + target);
    if (table && !table->isView && onView)
        return Refuse("cannot create INSTEAD OF trigger on table: " + target);

    // Each step consumes its own semicolon, so END is looked for just after one. An empty body
    // passes. If END is missing, the supplied semicolon at the end of the text is no valid step,
    // and the loop stops with a syntax error.
    while (!Accept(Keyword::End)) {
        statement.steps.emplace_back();
        if (!ParseTriggerStep(statement.steps.back()))
            return false;
    }
    return true;
}

// A step is a Statement of its own, limited to UPDATE, INSERT or REPLACE, DELETE and SELECT. Its
// start and end are offsets in the whole text.
bool Parser::ParseTriggerStep(Statement& step)
{
    PlaceScope scope(*this, Place::TriggerStep);
    step.start = Peek().offset;
    bool parsed = false;
    if (AtKeyword(Keyword::Update)) {
        parsed = ParseUpdate(step, false);
    } else if (AtKeyword(Keyword::Insert) || AtKeyword(Keyword::Replace)) {
        parsed = ParseInsert(step, false);
    } else if (AtKeyword(Keyword::Delete)) {
        parsed = ParseDelete(step, false);
    } else if (AtKeyword(Keyword::Select)) {
        step.type = StatementType::Select;
        step.select.reset(new Select);
        parsed = ParseSelect(*step.select);
    } else {
        parsed = SyntaxError();
    }
    // Read before the semicolon is consumed, so the step's text ends in front of it.
    step.end = Peek().offset;
    return parsed && Expect(TokenType::Semicolon);
}

} // namespace v2
