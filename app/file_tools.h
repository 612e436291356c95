// The File menu's commands on the open database's file: Check Integrity, Convert to
// Version 3 and Dump SQL, beside Execute.
#pragma once

// Enables the commands that need an open database, or disables them.
void EnableDatabaseCommands(bool open);
