#!/usr/bin/env bash
# The real program on GNOME's compositor, mutter, shown in a window of an X
# server, native Wayland with the title bar that Qt draws itself: mutter 43 to
# 48 nested in the X server, mutter 50 on its headless back end, whose virtual
# monitor the viewer of its development kit shows and feeds with the keys and
# clicks it gets (through PipeWire and libei). xdotool
# plays the user with real keys and clicks: 1000, Tab, 20 and Ctrl+C, Alt+U for
# the multiples window, the main window's minimise button, Alt+Tab to bring it
# back, a click on it and Alt+U again, Alt+F4 on the multiples window
# and then on the main window. What mutter shows is read back pixel for pixel:
# the main window must come back as it was, with one title bar and its content
# where it stood, and Alt+U must put the multiples window on the screen again,
# where it first opened. The close must save info.dat and exit 0.
#   mutter-minimise.sh <path to halvex-calculator> <path to halvex-client-size>
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"

skip()
{
    echo "SKIP: $*"
    exit 77
}

mutter_options=$(mutter --help 2>&1)
if grep -q -- '--nested' <<<"$mutter_options"; then
    mode=nested
elif grep -q -- '--devkit' <<<"$mutter_options"; then
    mode=devkit
    [ -x /usr/libexec/mutter-devkit ] ||
        skip "mutter's development kit is not installed (mutter-dev-bin, which install-deps.sh adds)"
    for tool in pipewire wireplumber; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (install-deps.sh adds it)"
    done
else
    skip "$(mutter --version | head -1) shows its output in no window: neither --nested nor --devkit"
fi
run_under_xvfb "$@"
program=$(realpath "$1")
unset QT_QPA_PLATFORM
# The client area, as high as the kinds make it, inside the main window's frame.
read -r CLIENT_WIDTH CLIENT_HEIGHT < <("$2")
# The "Current Lvl" heading at the bottom left, which no multiples window covers
# and which takes no focus: its place in the client area, in twips.
readonly LABEL4_TWIPS=(0 5040 1695 360)
# Where the minimise button of Qt's title bar stands from the frame's top
# right corner: three 18-pixel buttons 5 apart and 8 from the right edge, in a
# title bar 30 pixels high (Qt's "bradient" decorations).
readonly MINIMISE_FROM_RIGHT=63 MINIMISE_FROM_TOP=15 TITLE_BAR=30
# Pixels that may differ between two pictures of the same windows: the text
# cursor's blink; a window drawn anew elsewhere, or moved by a title bar, takes
# thousands.
readonly SAME_WITHIN=300

start_private_session
# The pictures stay where a failure names them; a pass removes them.
shots=$(mktemp -d)
seen()
{
    fail "$* (the pictures are in $shots)"
}
socket="halvex-$$-$RANDOM"
runtime=$wm_home/runtime

# Where mutter's output stands on the X server, as WxH+X+Y, and its parts.
output='' height_out='' left_out='' top_out=''

# Nested, mutter's output is its X window, at the server's top left.
start_nested()
{
    env "${session_env[@]}" MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768 \
        mutter --nested --wayland --no-x11 --wayland-display="$socket" >"$wm_home/mutter.log" 2>&1 &
    wm_pid=$!
    wait_for_start "$wm_pid" mutter "$wm_home/mutter.log" test -S "$runtime/$socket"
    output=1024x768+0+0
}

# The viewer sizes the virtual monitor to the part of its window that shows
# it, below its header bar: the part of the screen in mutter's blue.
# It has settled once two pictures in a row find it at one place.
output_in_viewer()
{
    local before=$output
    import -window root "$shots/screen.png" &&
        output=$(convert "$shots/screen.png" -fx 'b > r + 0.1' -format '%@' info:) &&
        [ "$output" = "$before" ] && [ "${output%%x*}" -ge 600 ]
}

start_devkit()
{
    start_in_session pipewire pipewire
    wait_for_start "$started_pid" pipewire "$wm_home/pipewire.log" test -S "$runtime/pipewire-0"
    start_in_session wireplumber wireplumber
    env "${session_env[@]}" mutter --devkit --wayland --no-x11 --wayland-display="$socket" \
        >"$wm_home/mutter.log" 2>&1 &
    wm_pid=$!
    wait_for_start "$wm_pid" mutter "$wm_home/mutter.log" test -S "$runtime/$socket"
    wait_for_start "$wm_pid" "mutter's development kit" "$wm_home/mutter.log" output_in_viewer
}

"start_$mode"
read -r _ height_out left_out top_out < <(tr 'x+' '  ' <<<"$output")
note "$(mutter --version | head -1) runs on $socket, its output $output on the X server ($mode)"

# The pointer rests at mutter's bottom left corner, on the desktop, for every
# picture, so that the cursor that mutter draws stands where it stood before.
park_pointer()
{
    xdotool mousemove $((left_out + 1)) $((top_out + height_out - 1))
}

# Moves the pointer to the point $1 $2 of mutter's output.
point_at()
{
    xdotool mousemove $((left_out + $1)) $((top_out + $2))
}

# The count of pixels in which two pictures differ.
pixels_apart()
{
    compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | awk '{ printf "%d\n", $1 }'
}

same_picture()
{
    [ "$(pixels_apart "$1" "$2")" -le "$SAME_WITHIN" ]
}

# Takes the picture $1 of mutter's output once what it shows has settled: two
# pictures a moment apart the same.
shoot()
{
    local file=$shots/$1.png previous=$shots/$1-before.png
    park_pointer
    import -window root -crop "$output" +repage "$previous"
    for _ in $(seq 50); do
        sleep 0.3
        import -window root -crop "$output" +repage "$file"
        same_picture "$previous" "$file" && return 0
        mv "$file" "$previous"
    done
    seen "mutter's output did not settle for the picture $1"
}

# Takes pictures until the one named $1 differs from the picture $2.
shoot_until_apart_from()
{
    for _ in $(seq 30); do
        shoot "$1"
        same_picture "$shots/$1.png" "$shots/$2.png" || return 0
    done
    return 1
}

# Takes pictures until the one named $1 is the picture $2. A change comes in
# steps, each of which may hold longer than a picture takes to settle on a
# busy machine: a click on the minimise button of the window behind first
# gives it the focus, and mutter hides the windows only then.
shoot_until_same_as()
{
    for _ in $(seq 30); do
        shoot "$1"
        ! same_picture "$shots/$1.png" "$shots/$2.png" || return 0
    done
    return 1
}

# The part of picture $1 that the main window's frame covers, its title bar
# left out, as $2: the title bar shows only which window has the focus.
below_title_bar()
{
    convert "$shots/$1.png" -crop "${width}x$((height - TITLE_BAR))+$left+$((top + TITLE_BAR))" \
        +repage "$shots/$2.png"
}

key()
{
    xdotool key --delay 80 "$@"
    sleep 0.5
}

park_pointer
shoot desktop

work_dir=$(mktemp -d)
(cd "$work_dir" && exec env XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
    QT_QPA_PLATFORM=wayland "$program") >"$wm_home/program.log" 2>&1 &
app_pid=$!
if ! shoot_until_apart_from started desktop; then
    program_ended && fail "the program ended at start: $(cat "$wm_home/program.log")"
    seen "the main window did not appear"
fi
# The main window's frame, title bar included: all that the desktop lost.
frame=$(convert "$shots/desktop.png" "$shots/started.png" -compose difference -composite \
    -colorspace gray -threshold 5% -format '%@' info:)
note "the main window's frame on mutter's output: $frame"
read -r width height left top < <(tr 'x+' '  ' <<<"$frame")

# Calculate has drawn the counts in the picture $1: the red ones are there.
shows_red_counts()
{
    [ "$(convert "$shots/$1.png" -fuzz 25% -fill black +opaque red -fill white -opaque red \
        -format '%[fx:int(mean*w*h+0.5)]' info:)" -ge 100 ]
}

key 1 0 0 0 Tab 2 0 ctrl+c
for _ in $(seq 30); do
    shoot alone
    ! shows_red_counts alone || break
done
shows_red_counts alone || seen "1000, Tab, 20 and Ctrl+C drew no red counts"
below_title_bar alone alone-content

key alt+u
shoot_until_apart_from multiples alone || seen "Alt+U showed no multiples window"
note "Alt+U showed the multiples window"

point_at $((left + width - MINIMISE_FROM_RIGHT)) $((top + MINIMISE_FROM_TOP))
sleep 0.5
xdotool click 1
shoot_until_same_as minimised desktop || seen "the minimise button left a window on the screen"
note "the minimise button hid both windows"

key alt+Tab
shoot_until_apart_from restored desktop || seen "Alt+Tab brought nothing back"
if same_picture "$shots/restored.png" "$shots/multiples.png"; then
    note "Alt+Tab brought both windows back as they were"
else
    note "Alt+Tab brought the main window back, not as it was with the multiples window"
fi

# A click on the "Current Lvl" heading only gives the main window the focus.
# The frame's border is as wide at the bottom as at the sides.
border=$(((width - CLIENT_WIDTH) / 2))
client_left=$((left + border)) client_top=$((top + height - border - CLIENT_HEIGHT))
point_at $((client_left + (LABEL4_TWIPS[0] + LABEL4_TWIPS[2] / 2) / 15)) \
    $((client_top + (LABEL4_TWIPS[1] + LABEL4_TWIPS[3] / 2) / 15))
xdotool click 1
sleep 0.5
key alt+u
shoot_until_same_as shown_again multiples ||
    seen "after the minimise, Alt+U did not show the two windows as the first Alt+U did:" \
        "$(pixels_apart "$shots/shown_again.png" "$shots/multiples.png") pixels differ"
note "after the minimise, Alt+U showed the multiples window where it first opened"

key alt+F4
shoot_until_apart_from closed_multiples shown_again || seen "Alt+F4 left the multiples window open"
below_title_bar closed_multiples closed-content
same_picture "$shots/closed-content.png" "$shots/alone-content.png" ||
    seen "the main window did not come back as it was (a second title bar?):" \
        "$(pixels_apart "$shots/closed-content.png" "$shots/alone-content.png") pixels differ"
note "the main window came back with one title bar and its content in place"

key alt+F4
wait_for 20 program_ended || fail "Alt+F4 did not end the program"
status=0
wait "$app_pid" || status=$?
app_pid=''
[ "$status" -eq 0 ] || fail "the program exited with $status: $(cat "$wm_home/program.log")"
grep -qi 'protocol error' "$wm_home/program.log" &&
    fail "a protocol error: $(cat "$wm_home/program.log")"
expect_saved 1000/20/9 "Alt+F4 on mutter"
rm -rf "$shots"
