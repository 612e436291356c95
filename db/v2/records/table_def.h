// The structure of a stored CREATE TABLE text as the 2.8 engine reads it when it
// opens a file: columns, the rowid alias and the automatic indexes, whose names and
// number a writer must reproduce exactly.
#pragma once

#include <string>
#include <vector>

namespace v2 {

// An ON CONFLICT or OR choice; None when the text gives none.
enum class Conflict { None, Rollback, Abort, Fail, Ignore, Replace };

struct ColumnDef {
    std::string name;         // as declared, without quotes
    std::string typeText;     // the type as the 2.8 engine takes it (first word, or through the closing parenthesis), white space removed
    std::string declaredType; // the type's words and size as written, empty when none
    size_t typeOffset = 0;    // where declaredType starts in the CREATE TABLE text
    std::string collateName;  // the name after COLLATE, empty when none
    bool isText = false;      // text or numeric column for index keys (COLLATE name first, else the type)
    bool hasDefault = false;
    std::string defaultValue; // what the engine stores: the token, quotes removed, a - sign kept
    bool defaultIsNull = false;
    bool notNull = false;
    Conflict notNullConflict = Conflict::None;
};

// A UNIQUE or PRIMARY KEY constraint that makes an automatic index.
struct KeyConstraint {
    std::vector<int> columns;
    bool primary = false;
    Conflict conflict = Conflict::None;
};

// A REFERENCES or FOREIGN KEY clause, which the 2.8 engine reports but does not enforce.
struct ForeignKey {
    std::vector<std::string> columns;        // of this table
    std::string parentTable;
    std::vector<std::string> parentColumns;  // empty when the clause names none
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    int integerPrimaryKey = -1;                 // column that is the rowid alias under the 2.8 rules, -1 when none
    Conflict integerPrimaryKeyConflict = Conflict::None;
    std::vector<std::vector<int>> autoIndexes;  // columns of each automatic index, in the order of "(name autoindex N)"
    std::vector<KeyConstraint> keys;            // the same constraints, with what they say besides their columns
    std::vector<ForeignKey> foreignKeys;        // in the order of the text
};

// Whether a type text or COLLATE name makes a text column for index keys: it holds
// BLOB, CLOB, CHAR or TEXT in any letter case, with the engine's quirk that the
// first letter is compared after OR-ing 0x60 into it (so "lob" after a double quote counts).
bool IsTextType(const std::string& typeOrCollateName);

} // namespace v2
