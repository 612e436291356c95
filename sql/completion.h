// What the SQL editor offers to complete a word with: keywords, and the open
// database's tables, views and columns, the columns of the tables the statement
// names first.
#pragma once

#include <map>
#include <string>
#include <vector>
#include <wx/string.h>

class dbConnection;

struct dbCompletionSchema {
    std::vector<wxString> m_tables;  // tables and views, sorted
    // Columns in declaration order, by table or view name in lower case.
    std::map<wxString, std::vector<wxString>> m_columns;
};

// The schema of the open database for completion.
dbCompletionSchema ReadCompletionSchema(dbConnection* connection);

// True when a name must be quoted to stand in SQL as a name: it is not made of
// letters, digits and underscores beginning with no digit, or it is a keyword.
bool NeedsQuoting(const wxString& name, const std::vector<wxString>& keywords);

// Where the word being typed before offset of the bytes starts: a run of letters,
// digits, underscores and characters beyond ASCII, with a double quote before it.
size_t CompletionWordStart(const std::string& bytes, size_t offset);

// The words to offer for prefix (possibly starting with a double quote) typed in
// statement: those whose name begins with it, letter case ignored, in this order:
// columns of the tables and views the statement names, tables and views, the other
// columns, keywords (in lower case when the prefix is). Names that need quoting
// are offered quoted. No word twice.
std::vector<wxString> CompletionWords(const wxString& prefix, const std::string& statement,
                                      const dbCompletionSchema& schema, const std::vector<wxString>& keywords);
