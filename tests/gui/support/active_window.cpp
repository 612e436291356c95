/*
 * Reads the root window's _NET_ACTIVE_WINDOW property and counts the window named there as a
 * dialog when it is marked as transient for another window.
 */
#include "gui/support/active_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool DialogHasFocus()
{
    // The connection is opened at the first call and kept, as the timers ask again every few
    // milliseconds.
    static Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), activeAtom, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &left, &data) != Success || !data)
        return false;
    const Window active = count == 1 ? *reinterpret_cast<Window*>(data) : None;
    XFree(data);
    Window over = None;
    return active != None && XGetTransientForHint(display, active, &over) && over != None;
}
