#!/bin/sh
# Runs a window test with a window manager on the display xvfb-run made for it, as
# the user's desktop has one: dialogs then take the keyboard focus when they show,
# and windows are raised and activated as the user's are.
# Usage: with_window_manager.sh PROGRAM [ARGUMENTS...]
# The file dialogs keep their settings in memory: the test machine has no session bus.
export GSETTINGS_BACKEND=memory
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
# Until the manager has taken the screen (it names itself on the root window).
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$manager" 2>/dev/null; then
    echo "the window manager did not start" >&2
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
