// Identifiers of the main window's controls and commands.
#pragma once

enum {
    ID_SPLITTER = 0,
    ID_EXIT = 1,
    ID_PREFERENCES = 2,
    ID_ABOUT = 3,
    ID_EXECUTE = 4,
    ID_NEW_DATABASE = 5,
    ID_OPEN_DATABASE = 6,
    ID_TABLES_LIST = 7,
    ID_PAGE_CONTROL = 8,
    ID_HISTORY_LIST = 9,
    ID_EXECUTE_BUTTON = 10,
    ID_LOAD_BUTTON = 11,
    ID_SAVE_BUTTON = 12,
    ID_LABEL = 13,
    ID_MAX_ROWS = 14,
    ID_QUERY_CHOICE = 15,
    ID_NOTEBOOK = 16,
    ID_SQL_EDITOR = 17,
    ID_CHECK_INTEGRITY = 18,
    ID_CONVERT_TO_V3 = 19,
    ID_DUMP_SQL = 20,
    // View > Encoding: one item per encoding offered, in the order of its menu.
    ID_ENCODING_FIRST = 30,
    ID_ENCODING_LAST = 59,

    // Edit menu.
    ID_UNDO = 60,
    ID_FIND = 61,
    ID_FIND_NEXT = 62,
    ID_FIND_PREVIOUS = 63,

    // File menu.
    ID_EXPORT = 40,

    // The Data page's filter line.
    ID_FILTER_LINE = 41,

    // File > Import CSV, File > Execute Statement, Edit > Value.
    ID_IMPORT_CSV = 70,
    ID_EXECUTE_STATEMENT = 71,
    ID_VALUE_VIEWER = 72,

    // Pop-up menus of the tables list (delete, vacuum, export) and the data grid
    // (delete, add, set to NULL, copy, copy as INSERT, show more).
    ID_POPUP_DELETE = 1000,
    ID_POPUP_VACUUM = 1001,
    ID_POPUP_ADD = 1002,
    ID_POPUP_SET_NULL = 1003,
    ID_POPUP_COPY = 1004,
    ID_POPUP_COPY_INSERT = 1005,
    ID_POPUP_SHOW_MORE = 1006,
    ID_POPUP_EXPORT = 1007,
};
