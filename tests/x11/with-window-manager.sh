#!/usr/bin/env bash
# Runs a test on a private X server under a window manager: placing windows,
# minimising and maximising them and keeping owned windows in front are the
# window manager's work on X11, so the offscreen platform cannot show them.
set -euo pipefail

if [ -z "${HALVEX_ON_XVFB:-}" ]; then
    HALVEX_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# The window manager is ready once it names itself on the root window.
for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        break
    fi
    sleep 0.05
done

QT_QPA_PLATFORM=xcb "$@"
