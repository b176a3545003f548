#!/usr/bin/env bash
# The real program under Cinnamon's window manager, muffin, on X11, driven by
# xdotool and wmctrl as a dock or a pager drives it. muffin keeps a minimised
# window mapped, so a window is not restored by mapping it, as elsewhere.
# Both windows must refuse a maximise and full screen; restored by an
# activation (_NET_ACTIVE_WINDOW, what a dock and `wmctrl -a` send), the main
# window must bring the multiples window back with it, also one that a pager
# had minimised on its own, and keep the focus.
#   muffin.sh <path to halvex-calculator>
set -euo pipefail
if ! command -v muffin >/dev/null; then
    echo "SKIP: muffin is not installed (tools/install-deps.sh installs it)"
    exit 77
fi
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

# muffin as Cinnamon runs it on X11, in a private session with its default
# settings, whose schemas come with Cinnamon's settings daemon.
start_private_session
env "${session_env[@]}" muffin --replace --x11 >"$wm_home/muffin.log" 2>&1 &
wm_pid=$!
wait_for_start "$wm_pid" muffin "$wm_home/muffin.log" wm_running
note "window manager: $(wm_name), $(muffin --version 2>/dev/null | head -n 1)"

wm_state_is()
{
    xprop -id "$1" WM_STATE | grep -q "window state: $2"
}

# On the screen: muffin keeps a minimised window mapped, so the map state
# tells nothing; the ICCCM and EWMH states tell.
shown_normal()
{
    wm_state_is "$1" Normal && ! xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN
}

minimised()
{
    wm_state_is "$1" Iconic
}

# Neither maximised nor full screen, at the size it opened with.
stays_normal()
{
    ! xprop -id "$1" _NET_WM_STATE | grep -q '_NET_WM_STATE_\(MAXIMIZED\|FULLSCREEN\)' &&
        [ "$(xdotool getwindowgeometry "$1" | grep Geometry)" = "$2" ]
}

# Asks muffin to maximise window $1 and then to show it full screen, as a
# pager or `wmctrl -b` does; it must keep its normal state and size.
refuse_maximise_and_full_screen()
{
    local size state
    size=$(xdotool getwindowgeometry "$1" | grep Geometry)
    for state in maximized_vert,maximized_horz fullscreen; do
        wmctrl -i -r "$1" -b add,$state
        sleep 0.5 # what a window manager that grants it does, it has done by then
        wait_for 10 stays_normal "$1" "$size" ||
            fail "window $1 did not stay in the normal state at its size after $state was asked"
    done
}

# Minimises the main window, as its title bar's button does, and restores it
# by an activation, as a dock's button or `wmctrl -a` does: the multiples
# window must come back with it, and the main window keep the focus.
minimise_and_activate()
{
    xdotool windowminimize "$window"
    wait_for 10 minimised "$window" || fail "muffin did not minimise the main window"
    wait_for 10 minimised "$multiples" ||
        fail "the multiples window was not minimised with the main window"
    wmctrl -i -a "$window"
    wait_for 10 shown_normal "$window" || fail "wmctrl -a did not restore the main window"
    wait_for 10 shown_normal "$multiples" ||
        fail "the multiples window stayed minimised when wmctrl -a restored the main window ($1)"
    wait_for 10 is_active "$window" ||
        fail "the main window lost the focus it was restored with ($1)"
    note "wmctrl -a on the main window brings back both windows ($1)"
}

start_program "$program"
press alt+u
wait_for 10 find_window '^Mutiple Table$' || fail "Alt+U showed no multiples window"
multiples=$(find_window '^Mutiple Table$')

for refused in "$window" "$multiples"; do
    refuse_maximise_and_full_screen "$refused"
done
note "both windows refuse a maximise and full screen"
minimise_and_activate "after the refusals"

# A pager minimises the multiples window alone (WM_CHANGE_STATE): muffin marks
# it minimised, and only an activation takes that back.
xdotool windowminimize "$multiples"
wait_for 10 minimised "$multiples" || fail "muffin did not minimise the multiples window alone"
xdotool windowactivate "$window"
wait_for 10 is_active "$window" || fail "the main window did not get the focus"
minimise_and_activate "the multiples window minimised alone before"

wmctrl -i -c "$window" # as its close box does
expect_clean_exit "closing the main window under muffin"
expect_saved // "closing the main window under muffin"
