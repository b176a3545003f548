#!/usr/bin/env bash
# The real program against frame extents that no frame has: any X client may
# set _NET_FRAME_EXTENTS on the main window, to 2^31 - 1, 100000 or a title
# bar higher than the screen, while the program still waits to hear of its
# frame. The window must stay on screen and
# the program run on; the extents of a real frame then still centre it.
# No window manager runs, so that the frame is never told otherwise: the root
# window only says that a window manager would tell it.
#   frame-extents.sh <path to halvex-calculator>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

readonly SCREEN_WIDTH=1280 SCREEN_HEIGHT=1024

# A client that stays: without any, the X server resets and forgets the root
# window's properties. It is connected before anything else: a client that
# came and went first would reset the server under it, and the connection it
# was opening fails then (seen on two loaded cores).
holder_log=$(mktemp)
holder_pid=''
trap 'cleanup; kill "$holder_pid" 2>/dev/null || true; rm -f "$holder_log"' EXIT
hold_server()
{
    kill "$holder_pid" 2>/dev/null || true
    xprop -root -spy _NET_SUPPORTED >"$holder_log" 2>&1 &
    holder_pid=$!
    # It prints the property, or that there is none, once connected.
    wait_for 2 grep -q '^_NET_SUPPORTED' "$holder_log" && kill -0 "$holder_pid"
}
wait_for 10 hold_server || fail "no X client stays connected: $(cat "$holder_log")"
wait_for 10 xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_FRAME_EXTENTS
wait_for 10 sh -c 'xprop -root _NET_SUPPORTED | grep -q _NET_FRAME_EXTENTS' ||
    fail "the root window does not keep _NET_SUPPORTED"
work_dir=$(mktemp -d)
(cd "$work_dir" && exec "$program") &
app_pid=$!
wait_for 15 window_or_end || fail "no window captioned \"$CAPTION\" appeared in 15 s"
program_ended && fail "the program ended before it showed its window"
window=$(find_window "^$CAPTION\$")

# The window's place and size on the screen: X, Y, WIDTH and HEIGHT.
geometry()
{
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# The window lies within the screen, its client area's left edge at $1 and top
# at $2 give or take a pixel, or anywhere on the screen without them.
placed_at()
{
    geometry || return 1
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le $SCREEN_WIDTH ] &&
        [ $((Y + HEIGHT)) -le $SCREEN_HEIGHT ] || return 1
    [ $# -eq 0 ] || { [ $((X - $1)) -ge -1 ] && [ $((X - $1)) -le 1 ] &&
        [ $((Y - $2)) -ge -1 ] && [ $((Y - $2)) -le 1 ]; }
}

wait_for 10 placed_at || fail "the window is not on the screen at start: $(xdotool getwindowgeometry "$window")"
geometry
centred_x=$X centred_y=$Y
note "the window starts at $X,$Y"

# Sets the frame extents to $1, after a move by one pixel (within what counts
# as where the program placed the window), after which Qt reads them anew.
set_frame_extents()
{
    nudge=$((1 - ${nudge:-0}))
    xdotool windowmove --sync "$window" $((centred_x + nudge)) "$centred_y"
    xprop -id "$window" -f _NET_FRAME_EXTENTS 32c -set _NET_FRAME_EXTENTS "$1"
}

for extents in "2147483647, 2147483647, 2147483647, 2147483647" \
    "100000, 100000, 100000, 100000" "4294967295, 4294967295, 4294967295, 4294967295" \
    "0, 0, 1000, 0"; do
    set_frame_extents "$extents"
    # The program has read the extents once it answers the next request.
    sleep 1
    program_ended && fail "the frame extents $extents ended the program"
    placed_at "$centred_x" "$centred_y" ||
        fail "the frame extents $extents moved the window to $(xdotool getwindowgeometry "$window")"
    note "the frame extents $extents leave the window at $X,$Y"
done

# A frame of 5 pixels each side and a title bar of 20: centred by its frame.
set_frame_extents "5, 5, 20, 5"
wait_for 10 placed_at "$centred_x" $((centred_y + (20 - 5) / 2)) ||
    fail "a frame of 5, 5, 20 and 5 pixels left the window at $(xdotool getwindowgeometry "$window"), not centred by it"
note "a real frame's extents then centre the window by its frame at $X,$Y"

kill -TERM "$app_pid"
expect_clean_exit "SIGTERM"
expect_saved // "SIGTERM"
