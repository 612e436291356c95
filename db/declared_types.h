// The column types of a CREATE TABLE text as they are written there.
//
// SQLite 3 reports the standard type names (INT, INTEGER, REAL, TEXT, BLOB, ANY) in
// capitals whatever their spelling in the CREATE text, while the type rules of the
// grid and the templates, and the Fields page, need the spelling as written.
#pragma once

#include <string>
#include <vector>

struct dbDeclaredColumn {
    std::string m_name;  // without its quotes
    std::string m_type;  // the type's words and size as written, empty when none
};

// The column definitions of a CREATE TABLE text, in order; empty when the text is
// not a CREATE TABLE with a column list.
std::vector<dbDeclaredColumn> DeclaredColumns(const std::string& createSql);
