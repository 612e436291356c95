// View > Encoding: the encodings offered for reading and typing the text of a
// database file, which records none.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

class wxMenu;

// One encoding offered: its label without the menu's mnemonic, its iconv name (empty
// for the default).
struct dbOfferedEncoding {
    wxString m_label;
    std::string m_name;
};

// The encodings offered, in the menu's order; the import of CSV files offers them too.
std::vector<dbOfferedEncoding> OfferedEncodings();

// The Encoding submenu: one radio item per encoding, the default (the bytes as they
// are: UTF-8, other bytes as themselves) ticked.
wxMenu* BuildEncodingMenu();

// The iconv name of the encoding of the menu item id; empty for the default.
std::string EncodingOfItem(int id);

// The menu item of the encoding called name (as iconv names it), or -1.
int ItemOfEncoding(const std::string& name);
