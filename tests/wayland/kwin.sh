#!/usr/bin/env bash
# The real program on KDE's KWin, native Wayland (QT_QPA_PLATFORM=wayland):
# kwin_wayland runs in a window of an X server, which brings it the keys that
# xdotool types, as a user would. After a Calculate and Alt+U, the display's
# scale goes to 2 and back to 1 with kscreen-doctor, as the display settings
# do: the main window must follow each change, its content drawn at the new
# scale, the counts in view. The check reads the screen: the red of the
# counts that the inputs leave red covers about four times as many pixels at
# scale 2 as at scale 1, and as many again once the scale is back, and it
# stays so while the window repaints.
#   kwin.sh <path to halvex-calculator>
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
for tool in kwin_wayland kscreen-doctor; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (tools/install-deps.sh installs it)"
        exit 77
    fi
done
run_under_xvfb "$@"
program=$(realpath "$1")
unset QT_QPA_PLATFORM

start_private_session
start_global_shortcuts # Alt+F4 closes a window
kwin=$(runnable_kwin_wayland "$wm_home") || fail "kwin_wayland does not run: $(kwin_wayland --version 2>&1)"
socket="halvex-$$-$RANDOM"
# The output fits the main window at scale 2 too (600 x 480 then).
env "${session_env[@]}" "$kwin" --x11-display "$DISPLAY" --socket "$socket" \
    --width 1200 --height 960 --no-lockscreen >"$wm_home/kwin.log" 2>&1 &
wm_pid=$!
wait_for_start "$wm_pid" kwin_wayland "$wm_home/kwin.log" test -S "$wm_home/runtime/$socket"
note "$("$kwin" --version 2>/dev/null | tail -1) runs on $socket, in a window on $DISPLAY"

# A client of KWin alone: with an X display at hand, kscreen-doctor would set
# the X server's screens.
in_kwin()
{
    env -u DISPLAY "${session_env[@]}" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@"
}

# The name of KWin's output, from kscreen-doctor's list (coloured as on a terminal).
output=$(in_kwin kscreen-doctor -o 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' |
    sed -n 's/^Output: [0-9]* \([^ ]*\).*/\1/p' | head -1)
[ -n "$output" ] || fail "kscreen-doctor lists no output of KWin: $(in_kwin kscreen-doctor -o 2>&1)"

set_scale()
{
    in_kwin kscreen-doctor "output.$output.scale.$1" >/dev/null 2>&1 ||
        fail "kscreen-doctor could not set the scale of $output to $1"
}

# How many pixels of the X server's screen (all of KWin's output) are of the
# colour $1, give or take what antialiasing blends in.
pixels_of()
{
    import -window root png:- |
        convert - -fuzz 25% -fill black +opaque "$1" -fill white -opaque "$1" \
            -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}

red=0
count_red()
{
    red=$(pixels_of red)
}

# Counts the red pixels until there are at least $1 and at most $2.
red_between()
{
    count_red && [ "$red" -ge "$1" ] && [ "$red" -le "$2" ]
}

# No window manager on the X server: the keys go to the window under the
# pointer, KWin's, in a corner that no window covers (over a title bar's close
# button, the Breeze frame would show red).
xdotool mousemove 1190 950
work_dir=$(mktemp -d)
(cd "$work_dir" && exec env -u DISPLAY "${session_env[@]}" WAYLAND_DISPLAY="$socket" \
    QT_QPA_PLATFORM=wayland "$program") >"$work_dir/output" 2>&1 &
app_pid=$!
shown()
{
    [ "$(pixels_of white)" -ge 5000 ] || program_ended
}
wait_for 20 shown || fail "the main window did not appear in 20 s"
program_ended && { cat "$work_dir/output"; fail "the program ended before it showed its window"; }
sleep 2 # KWin gives it the focus
xdotool type --delay 50 1000
press Tab
xdotool type --delay 50 20
press ctrl+c
wait_for 10 red_between 100 1000000 ||
    fail "Calculate with 1000 and 20 left no red counts on the screen ($red red pixels)"
sleep 1
count_red
at_scale_1=$red
note "Calculate with 1000 and 20 shows the red counts: $at_scale_1 red pixels"

# The multiples window opens over the main window, in front of the counts,
# and Alt+F4 closes it again.
press alt+u
wait_for 10 red_between 0 $((at_scale_1 * 3 / 4)) ||
    fail "Alt+U showed no multiples window over the counts ($red red pixels)"
press alt+F4
wait_for 10 red_between $((at_scale_1 * 9 / 10)) $((at_scale_1 * 11 / 10)) ||
    fail "Alt+F4 did not close the multiples window ($red red pixels, $at_scale_1 before)"
note "Alt+U opened the multiples window over the counts, and Alt+F4 closed it"

# Drawn at the new scale, every count is twice as wide and twice as high,
# and stays so through the repaints that follow (the blinking text cursor
# repaints the window twice a second).
expect_scale()
{
    local scale=$1 low=$2 high=$3 sample
    wait_for 15 red_between "$low" "$high" ||
        fail "at scale $scale the counts show $red red pixels, not $low to $high: the" \
            "main window's content did not follow the scale"
    for sample in 1 2 3 4 5 6; do
        sleep 0.5
        red_between "$low" "$high" ||
            fail "at scale $scale the counts showed the red pixels expected, and then" \
                "$red, not $low to $high, after a repaint (${sample}/2 s later)"
    done
    note "at scale $scale the counts show $red red pixels, and still 3 s later"
}
set_scale 2
expect_scale 2 $((at_scale_1 * 3)) $((at_scale_1 * 5))
set_scale 1
expect_scale 1 $((at_scale_1 * 9 / 10)) $((at_scale_1 * 11 / 10))

press alt+F4
expect_clean_exit "Alt+F4 on the main window"
expect_saved 1000/20/9 "the close under KWin on Wayland"
