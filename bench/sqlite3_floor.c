/* The floor cli_bench measures tabulon-sql's start against: a process that links
 * SQLite 3 and nothing else, opens the file named and prints what the SQL returns. */
#include <sqlite3.h>
#include <stdio.h>

static int PrintRow(void* unused, int columns, char** values, char** names)
{
    (void)unused;
    (void)names;
    for (int c = 0; c < columns; ++c)
        printf("%s%s", c ? "|" : "", values[c] ? values[c] : "");
    putchar('\n');
    return 0;
}

int main(int argc, char** argv)
{
    sqlite3* db = NULL;
    if (argc != 3 || sqlite3_open(argv[1], &db) != SQLITE_OK)
        return 1;
    const int rc = sqlite3_exec(db, argv[2], PrintRow, NULL, NULL);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
