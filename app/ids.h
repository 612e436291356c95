// Identifiers of the main window's controls and commands.
//
// One enumeration counts them all, section after section, so no two commands can
// share a number: a new identifier goes at the end of its section, and a range (the
// encodings) is as long as its count. The first section keeps the numbers the window
// has always used. The checks below fail the build when a section outgrows its room.
// (A dialog numbers its own controls: their events stay inside it.)
#pragma once

#include <wx/defs.h>

// Items View > Encoding may hold.
constexpr int kEncodingItems = 30;

enum dbWindowId : int {
    // Controls and the first commands.
    ID_SPLITTER = 0,
    ID_EXIT,
    ID_PREFERENCES,
    ID_ABOUT,
    ID_EXECUTE,
    ID_NEW_DATABASE,
    ID_OPEN_DATABASE,
    ID_TABLES_LIST,
    ID_PAGE_CONTROL,
    ID_HISTORY_LIST,
    ID_EXECUTE_BUTTON,
    ID_LOAD_BUTTON,
    ID_SAVE_BUTTON,
    ID_LABEL,
    ID_MAX_ROWS,
    ID_QUERY_CHOICE,
    ID_NOTEBOOK,
    ID_SQL_EDITOR,

    // Menu commands and controls added since.
    ID_CHECK_INTEGRITY,
    ID_CONVERT_TO_V3,
    ID_DUMP_SQL,
    ID_UNDO,
    ID_FIND,
    ID_FIND_NEXT,
    ID_FIND_PREVIOUS,
    ID_EXPORT,
    ID_FILTER_LINE,
    ID_IMPORT_CSV,
    ID_EXECUTE_STATEMENT,
    ID_VALUE_VIEWER,

    // View > Encoding: one item per encoding, in the order of its menu.
    ID_ENCODING_FIRST,
    ID_ENCODING_LAST = ID_ENCODING_FIRST + kEncodingItems - 1,

    ID_WINDOW_END,  // no identifier of the window's own from here on

    // Pop-up menus of the tables list (delete, vacuum, export) and of the data grid
    // (delete, add, set to NULL, copy, copy as INSERT, show more).
    ID_POPUP_FIRST = 1000,
    ID_POPUP_DELETE = ID_POPUP_FIRST,
    ID_POPUP_VACUUM,
    ID_POPUP_ADD,
    ID_POPUP_SET_NULL,
    ID_POPUP_COPY,
    ID_POPUP_COPY_INSERT,
    ID_POPUP_SHOW_MORE,
    ID_POPUP_EXPORT,

    ID_POPUP_END,
};

static_assert(ID_SQL_EDITOR == 17, "the first identifiers keep their numbers");
static_assert(ID_WINDOW_END <= ID_POPUP_FIRST, "the window's identifiers run into those of the pop-up menus");
static_assert(int(ID_POPUP_END) <= int(wxID_LOWEST), "the pop-up menus' identifiers run into the toolkit's own");
