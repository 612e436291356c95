// What the window manager has made the active window, asked of the X server itself:
// apart, so that the X headers' macros (None, Status...) meet no other code.
#pragma once

// A dialog (a window over another one) is the active window, which has the keyboard focus.
bool DialogHasFocus();
