#!/usr/bin/env bash
# The real program under KDE's KWin on X11, driven by xdotool as a user would:
# KWin tells a window's frame only after the window is first shown, and it
# lets the user minimise the multiples window on its own. Both windows must
# open centred by their frames (the main window on the screen, the multiples
# window over the main window), Alt+U must bring back a multiples window
# minimised alone, and so must the next restore of the main window.
#   kwin.sh <path to halvex-calculator>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

window_manager=kwin
start_window_manager
note "$(kwin_x11 --version 2>/dev/null | tail -1)"

# The frame of window $1 as the X server has it: "left top width height", from
# the client's place and size and KWin's _NET_FRAME_EXTENTS. Fails while KWin
# has not framed the window yet.
frame_of()
{
    local info extents left right top bottom x y width height
    info=$(xwininfo -id "$1") || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | grep -o '[0-9]*, [0-9]*, [0-9]*, [0-9]*$') ||
        return 1
    IFS=', ' read -r left right top bottom <<<"$extents"
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    width=$(sed -n 's/^ *Width: *//p' <<<"$info")
    height=$(sed -n 's/^ *Height: *//p' <<<"$info")
    echo $((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))
}

# Whether the rectangle "left top width height" $1 is centred, within a pixel
# (an odd difference of sizes leaves half a pixel), on $2.
centred_on()
{
    local x y w h ox oy ow oh
    read -r x y w h <<<"$1"
    read -r ox oy ow oh <<<"$2"
    local dx=$((2 * x + w - 2 * ox - ow)) dy=$((2 * y + h - 2 * oy - oh))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}

frame_centred_on()
{
    local frame
    frame=$(frame_of "$1") && centred_on "$frame" "$2"
}

screen_rect()
{
    xwininfo -root | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print 0, 0, w, h }'
}

# The ICCCM state of window $1: Normal, or Iconic once minimised.
wm_state_is()
{
    xprop -id "$1" WM_STATE | grep -q "window state: $2"
}

# Mapped, on screen: what the user sees.
viewable()
{
    xwininfo -id "$1" | grep -q 'Map State: IsViewable'
}

shown_normal()
{
    wm_state_is "$1" Normal && viewable "$1"
}

multiples=''
find_multiples()
{
    multiples=$(find_window '^Mutiple Table$')
}

# Minimises the multiples window alone, as KWin's minimise button and
# Meta+PgDn do, and waits for the main window to have the focus again. A busy
# KWin has been seen to map the window it has just minimised back by itself,
# unasked: then it is asked again, three times at most, so that what follows
# starts from a multiples window that stays minimised.
minimise_multiples_alone()
{
    local attempt
    for attempt in 1 2 3; do
        xdotool windowminimize "$multiples"
        wait_for 10 wm_state_is "$multiples" Iconic || continue
        wm_state_is "$window" Normal || fail "KWin minimised the main window with the multiples window"
        xdotool windowactivate "$window"
        wait_for 10 is_active "$window" || fail "the main window did not get the focus back"
        if wm_state_is "$multiples" Iconic; then
            return
        fi
        note "KWin mapped the minimised multiples window again by itself (try $attempt)"
    done
    fail "KWin did not keep the multiples window minimised"
}

start_program "$program"

screen=$(screen_rect)
wait_for 10 frame_centred_on "$window" "$screen" ||
    fail "the main window's frame ($(frame_of "$window")) is not centred on the screen ($screen)"
note "the main window opens centred by its frame: $(frame_of "$window")"

press alt+u
wait_for 10 find_multiples || fail "Alt+U showed no multiples window"
owner=$(frame_of "$window")
wait_for 10 frame_centred_on "$multiples" "$owner" ||
    fail "the multiples window's frame ($(frame_of "$multiples")) is not centred on the main window's ($owner)"
note "the multiples window opens centred by its frame over the main window: $(frame_of "$multiples")"

minimise_multiples_alone
press alt+u
wait_for 10 shown_normal "$multiples" ||
    fail "Alt+U did not bring back the multiples window minimised on its own"
note "Alt+U brings back the multiples window minimised on its own"

minimise_multiples_alone
xdotool windowminimize "$window"
wait_for 10 wm_state_is "$window" Iconic || fail "KWin did not minimise the main window"
xdotool windowactivate "$window" # as a click on its taskbar button
wait_for 10 shown_normal "$window" || fail "KWin did not restore the main window"
wait_for 10 shown_normal "$multiples" ||
    fail "restoring the main window did not bring back the multiples window minimised on its own"
note "restoring the main window brings back the multiples window minimised on its own"

xdotool windowactivate "$window"
wait_for 10 is_active "$window" || fail "the main window did not get the focus"
wmctrl -i -c "$window" # as its close box does
expect_clean_exit "closing the main window under KWin"
expect_saved // "closing the main window under KWin"
