/* SQLite 3 alone, in C, for the benchmarks to measure against: a process that links
 * SQLite 3 and nothing else, opens the file named and prints what the SQL returns.
 * The SQL is the second argument, or else standard input. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

static int PrintRow(void* unused, int columns, char** values, char** names)
{
    (void)unused;
    (void)names;
    for (int c = 0; c < columns; ++c)
        printf("%s%s", c ? "|" : "", values[c] ? values[c] : "");
    putchar('\n');
    return 0;
}

/* Standard input whole, or NULL. */
static char* ReadInput(void)
{
    size_t size = 0, room = 1 << 16;
    char* text = malloc(room);
    size_t got;
    while (text && (got = fread(text + size, 1, room - size - 1, stdin)) > 0) {
        size += got;
        if (room - size <= 1) {
            char* grown = realloc(text, room *= 2);
            if (!grown)
                free(text);
            text = grown;
        }
    }
    if (text)
        text[size] = '\0';
    return text;
}

int main(int argc, char** argv)
{
    sqlite3* db = NULL;
    if (argc < 2 || argc > 3 || sqlite3_open(argv[1], &db) != SQLITE_OK)
        return 1;
    char* input = argc == 2 ? ReadInput() : NULL;
    const char* sql = argc == 3 ? argv[2] : input;
    const int rc = sql ? sqlite3_exec(db, sql, PrintRow, NULL, NULL) : SQLITE_NOMEM;
    free(input);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
