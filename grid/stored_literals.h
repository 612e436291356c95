// The values of table rows as SQL literals that store them again exactly: what
// Undo writes back.
#pragma once

#include <map>
#include <vector>
#include <wx/string.h>

class dbConnection;

// Per rowid (as the engine prints it), the literals of the columns in order; rowid:
// the name the table leaves its rowid. A version-2 file holds texts (or NULL),
// written back as the same texts; for a version-3 file the engine's quote() keeps
// numbers, texts and blobs as they are. False, with the engine's message, when the
// rows cannot be read.
bool ReadStoredLiterals(dbConnection* connection, const wxString& table, const wxString& rowid,
                        const std::vector<wxString>& columns, const std::vector<wxString>& rowids,
                        std::map<wxString, std::vector<wxString>>& rows, wxString& error);
