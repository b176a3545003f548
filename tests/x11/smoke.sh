#!/usr/bin/env bash
# Smoke test of the real program on a real X server: the window and its size,
# typing into the boxes, Ctrl+C reaching Calculate, and every way of closing.
#   smoke.sh <path to halvex-calculator> <path to halvex-client-size>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

# Below the menu bar, as the kinds make it.
read -r CLIENT_WIDTH CLIENT_HEIGHT < <("$2")
readonly CLIENT_WIDTH CLIENT_HEIGHT
# Box centres in the client area, below the menu bar.
readonly EXP_AT=(56 200) LVL_AT=(39 242) CLVL_AT=(56 372)

# The text selected in the window: Qt puts it in the PRIMARY selection.
selection()
{
    timeout 5 xclip -o -selection primary 2>/dev/null || true
}

selection_is()
{
    [ "$(selection)" = "$1" ]
}

# Double-clicks the box at client position $1 $2, selecting its text, and
# checks that the text is $3.
box_holds()
{
    xdotool mousemove --window "$window" "$1" $(($2 + menu_height)) click --repeat 2 1
    selection_is "$3"
}

# Waits up to 5 seconds for the box at $1 $2 to hold $3, double-clicking it
# anew each time: a text set after a click clears the selection.
expect_box_holds()
{
    wait_for 5 box_holds "$@"
}

error_box()
{
    find_window '^Error$'
}

no_error_box()
{
    ! error_box
}

# Closes the modal box that Calculate opened over the window with Enter on its
# OK button.
dismiss_error_box()
{
    local box
    box=$(error_box) || return 1
    xprop -id "$box" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$window")" ||
        fail "the Error box does not belong to the main window"
    press Return
    wait_for 5 no_error_box || fail "Enter did not close the Error box"
}

start_window_manager
start_program "$program"

read -r width height < <(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
menu_height=$((height - CLIENT_HEIGHT))
[ "$width" -eq "$CLIENT_WIDTH" ] || fail "the window is $width pixels wide, not $CLIENT_WIDTH"
if [ "$menu_height" -le 10 ] || [ "$menu_height" -gt 40 ]; then
    fail "the window is $height pixels high: not $CLIENT_HEIGHT below a menu bar"
fi
size_hints=$(xprop -id "$window" WM_NORMAL_HINTS)
if ! grep -q "minimum size: $width by $height" <<<"$size_hints" ||
    ! grep -q "maximum size: $width by $height" <<<"$size_hints"; then
    fail "the window's size is not fixed at ${width}x$height"
fi
note "the client area is ${CLIENT_WIDTH}x$CLIENT_HEIGHT below a menu bar of $menu_height pixels; the size is fixed"

# The icon the window manager shows for the real binary's window: all four
# sizes reach the X server (tst_form1 checks the pixels of the images the
# window holds).
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$icons" = "Icon (48 x 48) Icon (32 x 32) Icon (24 x 24) Icon (16 x 16) " ] ||
    fail "the window icon has the images: $icons"
note "the window icon has 48, 32, 24 and 16 pixel images"

# The focus starts in exp: Ctrl+C there runs Calculate, which finds it empty.
press ctrl+c
wait_for 5 error_box || fail "Ctrl+C in the experience box showed no Error box"
dismiss_error_box
note "Ctrl+C with the focus in exp runs Calculate (Error box over the window, closed by Enter)"

xdotool type --delay 30 1000
press Tab
xdotool type --delay 30 20
press ctrl+c
# An Error box would keep the click from the current level box.
if ! expect_box_holds "${CLVL_AT[@]}" 9; then
    error_box >/dev/null && fail "Calculate with 1000 and 20 reported an error"
    fail "the current level shows \"$(selection)\", not 9"
fi
expect_box_holds "${EXP_AT[@]}" 1000 || fail "the experience box holds \"$(selection)\", not 1000"
expect_box_holds "${LVL_AT[@]}" 20 || fail "the level box holds \"$(selection)\", not 20"
note "typed 1000, Tab and 20; Ctrl+C with the focus in lvl ran Calculate: current level 9"

# Main > Exit from the keyboard: Alt+M opens the menu, Up wraps to its last item.
press alt+m
wait_for 5 menu_open || fail "Alt+M opened no menu"
press Up Return
expect_clean_exit "Main > Exit"
[ "$(od -An -c "$work_dir/info.dat" | tr -s ' ')" = " 1 0 0 0 / 2 0 / 9 \r \n" ] ||
    fail "info.dat does not hold the line 1000/20/9 and CR LF"
note "closing saved 1000/20/9 to info.dat"

start_program "$program"
press alt+F4
expect_clean_exit "Alt+F4"

# The close box asks the window manager to close the window, as wmctrl does.
start_program "$program"
wmctrl -i -c "$window"
expect_clean_exit "the close box"

# The program takes no options, and the toolkit none either: -reverse would
# mirror the window, moving the menus to the right-hand end of the menu bar.
start_program "$program" -reverse
xdotool mousemove --window "$window" 15 $((menu_height / 2)) click 1
wait_for 5 menu_open || fail "with -reverse a click at the left end of the menu bar opens no menu"
press Down Return # Main > Save, if the click opened the Main menu
wait_for 5 test -f "$work_dir/info.dat" ||
    fail "with -reverse a click at the left end of the menu bar does not open Main"
note "halvex-calculator -reverse keeps the window unmirrored: Main stands at the left"
press alt+F4
expect_clean_exit "Alt+F4 after -reverse"
