/*
 * Derives the Encoding menu, the list for other callers and the translation between menu ids and
 * iconv names from one table. An entry's place in the table is its id less ID_ENCODING_FIRST.
 * OnEncoding turns the chosen id into a name for UseEncoding, which changes g_encoding and the
 * open connection together and then refills the list and pages, because the names shown were
 * decoded the old way.
 */
#include "app/encoding_menu.h"

#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "app/ids.h"
#include "db/connection.h"
#include "db/text.h"
#include "schema/tables_list.h"

namespace {

struct Offered {
    const char* label;
    const char* name;  // as iconv knows it; empty for the default
};

const Offered kEncodings[] = {
    {"&UTF-8 (other bytes as they are)", ""},
    {"Western (Windows-&1252)", "WINDOWS-1252"},
    {"Western (ISO-8859-1, &Latin-1)", "ISO-8859-1"},
    {"Western (ISO-8859-15)", "ISO-8859-15"},
    {"Central European (Windows-1250)", "WINDOWS-1250"},
    {"Central European (ISO-8859-2)", "ISO-8859-2"},
    {"Cyrillic (&Windows-1251)", "WINDOWS-1251"},
    {"Cyrillic (ISO-8859-5)", "ISO-8859-5"},
    {"Cyrillic (&KOI8-R)", "KOI8-R"},
    {"Greek (Windows-1253)", "WINDOWS-1253"},
    {"Greek (ISO-8859-7)", "ISO-8859-7"},
    {"Turkish (Windows-1254)", "WINDOWS-1254"},
    {"Baltic (Windows-1257)", "WINDOWS-1257"},
    {"Japanese (&Shift-JIS)", "SHIFT_JIS"},
    {"Japanese (EUC-JP)", "EUC-JP"},
    {"Chinese, simplified (GBK)", "GBK"},
    {"Chinese, traditional (Big5)", "BIG5"},
    {"Korean (EUC-KR)", "EUC-KR"},
};

static_assert(sizeof kEncodings / sizeof kEncodings[0] <= kEncodingItems, "the encodings need more menu identifiers");

} // namespace

wxMenu* BuildEncodingMenu()
{
    // Radio items appended one after another form one group with the first ticked; a separator
    // between them would split it.
    wxMenu* menu = new wxMenu;
    int id = ID_ENCODING_FIRST;
    for (const Offered& encoding : kEncodings)
        menu->AppendRadioItem(id++, _(encoding.label), _("Read and type the file's text in this encoding"));
    return menu;
}

std::vector<dbOfferedEncoding> OfferedEncodings()
{
    std::vector<dbOfferedEncoding> offered;
    for (const Offered& encoding : kEncodings)
        offered.push_back({wxStripMenuCodes(encoding.label, wxStrip_Mnemonics), encoding.name});
    return offered;
}

// ID_ENCODING_FIRST + 2 gives "ISO-8859-1"; an id outside the table gives the default's empty
// name.
std::string EncodingOfItem(int id)
{
    const int index = id - ID_ENCODING_FIRST;
    return index >= 0 && index < int(sizeof kEncodings / sizeof kEncodings[0]) ? kEncodings[index].name : "";
}

// Compares exactly, case included: "GBK" is found, "gbk" gives -1. "UTF-8" and the empty name both
// mean the first item.
int ItemOfEncoding(const std::string& name)
{
    for (size_t i = 0; i < sizeof kEncodings / sizeof kEncodings[0]; ++i)
        if (name == kEncodings[i].name || (name == "UTF-8" && i == 0))
            return ID_ENCODING_FIRST + int(i);
    return -1;
}

bool dbFrame::UseEncoding(const std::string& name)
{
    dbEncoding encoding;
    std::string error;
    if (!dbEncoding::Find(name, encoding, error)) {
        g_messagesText->SetValue("Error: " + dbText(error));
        // The click has already moved the tick, so it goes back to the encoding still in use.
        GetMenuBar()->Check(ItemOfEncoding(g_encoding.Name()), true);
        return false;
    }
    // The table shown is the one of the same stored name, read in the new encoding.
    std::string storedName;
    // Must run before g_encoding changes: only the old encoding can turn the name shown back into
    // the file's bytes.
    const bool named = g_dbOpen && !g_tableName.empty() && g_encoding.FromUtf8(dbBytes(g_tableName), storedName, error);
    g_encoding = encoding;
    const int item = ItemOfEncoding(encoding.Name());
    if (item >= 0)
        GetMenuBar()->Check(item, true);
    // With no database open the choice waits in g_encoding, which OpenDatabase hands to the next
    // connection.
    if (!g_dbOpen)
        return true;
    g_connection->SetEncoding(encoding);
    UpdateTitle();
    g_tablesList->FillTablesList();
    std::string shownName;
    encoding.ToUtf8(storedName, shownName);
    // Selecting it again shows it; without it the pages start afresh.
    if (!named || !g_tablesList->SelectEntry(dbText(shownName))) {
        g_tableName = "";
        RefreshAllPages(g_tableName);
    }
    g_messagesText->SetValue("The file's text is read and typed as " + dbText(encoding.Name()) + ".");
    return true;
}

void dbFrame::OnEncoding(wxCommandEvent& event)
{
    UseEncoding(EncodingOfItem(event.GetId()));
}
