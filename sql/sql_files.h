// Loading the editor's text from SQL files and saving it to them.
#pragma once

#include <string>
#include <wx/string.h>

// The whole file as bytes. False, with the reason in error, when it cannot be read.
bool ReadFileBytes(const wxString& path, std::string& bytes, wxString& error);

// The editor text of a file's bytes, up to the first zero byte (the editor takes
// no more). Valid UTF-8 is read as UTF-8 and anything else as Latin-1, so every
// file gives its text and none loads as an empty editor.
wxString SqlFileText(const std::string& bytes);

// Writes text as UTF-8, replacing the file only once the whole text is written,
// so a failure leaves an existing file as it was. New files get read and write
// permission as the file-creation mask allows.
bool WriteSqlFile(const wxString& path, const wxString& text, wxString& error);

// The commands behind Load and Save once a path is chosen: the editor's text from
// or to the file, with any failure reported on the Messages page.
bool LoadSqlFile(const wxString& path);
bool SaveSqlFile(const wxString& path);
