// The main window's title while a database is current.
#pragma once

#include <wx/string.h>

// "Tabulon : " and the file's name, then what the user must know before changing
// anything: the encoding its text is read and typed in (empty for the default), that
// the file is read-only (opened for rescue), that a transaction is open.
wxString WindowTitle(const wxString& fileName, const wxString& encoding, bool readOnly, bool inTransaction,
                     bool rescued);
