// F6 and Shift+F6: the keyboard's way between the main window's four areas; pages
// brought to the front without taking the keyboard focus from where the user works.
#pragma once

class wxNotebook;

// Shows the page of book. Selecting a notebook's page again moves the keyboard
// focus into it, even the one already shown: that one is left alone.
void ShowPage(wxNotebook* book, int page);

// The area after (or before) current among count areas, going round; from none
// (-1), the first (or the last).
int NextPaneIndex(int current, int count, bool forward);

// Moves the focus to the next (or previous) of the tables list, the detail page
// shown, the SQL editor and the page of the Messages/History notebook shown.
void MovePaneFocus(bool forward);
