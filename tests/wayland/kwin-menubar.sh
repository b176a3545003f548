#!/usr/bin/env bash
# The real program on KWin's own Wayland session (kwin_wayland in a window of
# an X server, whose screen the test reads) at a display scale of 1.5, without
# X for the program. Alt+U, typed as a user types it, opens the multiples
# window; the main window's menu bar and the rows under it must then show what
# they showed as first painted, pixel for pixel. KWin's window rules put the
# main window without a frame at the top left corner of the screen and the
# multiples window below the rows compared.
#   kwin-menubar.sh <path to halvex-calculator>
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"

skip()
{
    echo "SKIP: $*"
    exit 77
}

command -v kwin_wayland >/dev/null ||
    skip "KWin's Wayland session is not installed (kwin-wayland, which install-deps.sh adds from Debian 13 on)"
command -v kscreen-doctor >/dev/null || skip "kscreen-doctor is not installed (package libkscreen-bin)"
run_under_xvfb "$@"
start_private_session
# The version, from a kwin_wayland that runs: KWin 5 may not run as installed.
kwin=$(runnable_kwin_wayland "$wm_home") ||
    skip "kwin_wayland cannot run here: $(kwin_wayland --version 2>&1 | tail -1)"
kwin_version=$("$kwin" --version 2>/dev/null | sed -n 's/^kwin //p')
[ "${kwin_version%%.*}" -ge 6 ] 2>/dev/null ||
    skip "KWin ${kwin_version:-of unknown version} is older than 6, whose fractional scales this checks"
program=$(realpath "$1")
x_display=$DISPLAY
unset QT_QPA_PLATFORM

readonly SCALE=1.5
# The rows compared, in device pixels across the window's whole width: the
# menu bar (27) and the client area down to the logo's lower part, above the
# multiples window (from 180) and the text cursor, which blinks.
readonly ROWS=165 WIDTH=813

mkdir -p "$wm_home/config"
# Positions in the screen's device-independent pixels; 2 forces a rule.
cat >"$wm_home/config/kwinrulesrc" <<EOF
[General]
count=2
rules=main,multiples

[main]
Description=the main window at the corner, without a frame
title=$CAPTION
titlematch=1
position=0,0
positionrule=2
noborder=true
noborderrule=2

[multiples]
Description=the multiples window below the rows compared
title=Mutiple Table
titlematch=1
position=0,120
positionrule=2
EOF
socket="halvex-$$-$RANDOM"
env "${session_env[@]}" DISPLAY="$x_display" "$kwin" --x11-display "$x_display" \
    --socket "$socket" --width 1200 --height 1000 --no-lockscreen \
    >"$wm_home/kwin.log" 2>&1 &
wm_pid=$!
runtime=$wm_home/runtime
wait_for_start "$wm_pid" kwin_wayland "$wm_home/kwin.log" test -S "$runtime/$socket"

# The scale as a user sets it in the display settings, before the program starts.
kscreen() { env "${session_env[@]}" WAYLAND_DISPLAY="$socket" kscreen-doctor "$@" 2>&1 | sed 's/\x1b\[[0-9;]*m//g'; }
output=$(kscreen -o | awk '/^Output:/ { print $3; exit }')
[ -n "$output" ] || fail "kscreen-doctor found no output: $(kscreen -o)"
kscreen "output.$output.scale.$SCALE" >/dev/null
scaled() { kscreen -o | grep -q "Scale: $SCALE\$"; }
wait_for 10 scaled || fail "kscreen-doctor did not set the scale $SCALE: $(kscreen -o)"
note "KWin $kwin_version runs in a window of $x_display, its output $output at scale $SCALE"

shots=$(mktemp -d)
trap 'cleanup; rm -rf "$shots"' EXIT

# The screen's rectangle $1 (WxH+X+Y, in device pixels) now, into the file $2.
shoot()
{
    import -window root -crop "$1" +repage "$2"
}

# How many pixels differ between the pictures $1 and $2, as a whole number:
# ImageMagick 7.1.2 adds the fraction in brackets, and large counts may come
# in exponent notation.
differing_pixels()
{
    { compare -metric AE "$1" "$2" null: 2>&1 || true; } | awk '{ printf "%d\n", $1 }'
}

# The main window stands painted at the corner: its menu bar's grey, not the
# compositor's black, at the first and the last of its device pixels.
main_window_painted()
{
    shoot "${WIDTH}x1+0+4" "$shots/row.png"
    [ "$(convert "$shots/row.png" -format '%[fx:p{0,0}.r > 0.5 && p{812,0}.r > 0.5]' info:)" = 1 ]
}

# The multiples window has appeared below the rows compared.
multiples_window_shown()
{
    shoot "$lower" "$shots/lower-now.png"
    [ "$(differing_pixels "$shots/lower.png" "$shots/lower-now.png")" -gt 1000 ]
}

work_dir=$(mktemp -d)
(cd "$work_dir" && exec env "${session_env[@]}" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    DISPLAY= timeout 60 "$program") >"$shots/output" 2>&1 &
app_pid=$!
wait_for 20 main_window_painted || {
    cat "$shots/output"
    fail "the main window did not appear at the corner, 813 pixels wide (542 at scale $SCALE)"
}
# Scale 1.5 makes it 813 pixels wide, and no wider.
shoot 1x1+$WIDTH+4 "$shots/beyond.png"
[ "$(convert "$shots/beyond.png" -format '%[fx:p{0,0}.r]' info:)" = 0 ] ||
    fail "the main window is wider than 813 pixels: not at scale $SCALE"
sleep 1
band="${WIDTH}x${ROWS}+0+0"
lower="${WIDTH}x300+0+300" # inside the multiples window, once it is shown
shoot "$band" "$shots/before.png"
shoot "$lower" "$shots/lower.png"
note "the main window is painted, 813 pixels wide"

# Alt held, U, Alt released, as a user types the menu's mnemonic.
xdotool keydown alt
sleep 0.3
xdotool key u
sleep 0.3
xdotool keyup alt
wait_for 10 multiples_window_shown || fail "Alt+U did not open the multiples window in 10 s"
note "Alt+U opened the multiples window"
sleep 1.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$shots/output")"
shoot "$band" "$shots/after.png"
differing=$(differing_pixels "$shots/before.png" "$shots/after.png")
if [ "$differing" != 0 ]; then
    kept=$(mktemp -d)
    cp "$shots/before.png" "$shots/after.png" "$kept/"
    fail "after Alt+U, $differing pixels of the menu bar and the rows under it differ from the window as first painted (before.png and after.png in $kept)"
fi
note "after Alt+U the menu bar and the rows under it are as first painted"
