#!/usr/bin/env bash
# The real program under Wine on a real X server with a window manager, ended
# as Windows ends a windowed program: taskkill without /F (WM_CLOSE to each of
# its windows), also behind a modal Error box, and the end of the session
# (wineboot --end-session: WM_QUERYENDSESSION, then WM_ENDSESSION, after which
# the system may end the process at once) must save info.dat and exit 0, like
# the close box. It runs in a Wine prefix of its own, made afresh.
#   session-end.sh <halvex-calculator.exe> <the build's Wine runner and its options>
# The runner is tests/windows/wine.sh with --prefix and --dlls (the Windows
# build's CMAKE_CROSSCOMPILING_EMULATOR).
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
run_under_xvfb "$@"
export QT_QPA_PLATFORM=windows
program=$(realpath "$1")
shift
prefix=$(mktemp -d)
# A later --prefix wins: this script's own, so that ending the session ends
# nothing of another suite's.
wine=("$@" "--prefix=$prefix/wine")
trap 'cleanup; "${wine[@]}" --end; rm -rf "$prefix"' EXIT
"${wine[@]}" --new-prefix >/dev/null 2>&1 || fail "no Wine prefix could be made"

error_box()
{
    find_window '^Error$' | head -1
}

# Saves the empty boxes, and says whether info.dat then holds them.
saves_on_ctrl_s()
{
    press ctrl+s
    wait_for 2 holds_line //
}

# Starts the program and waits until it takes keys. Wine may hand keys to the
# window before Qt has heard that the window is active, and Qt drops them
# then: a 1000 typed at once was lost, and Calculate refused an empty
# experience. A shortcut that works shows that Qt has heard, so Ctrl+S is
# pressed until it writes info.dat, which then goes again.
start_taking_keys()
{
    start_program "${wine[@]}" "$program"
    wait_for 60 saves_on_ctrl_s || fail "the program took no Ctrl+S in 60 s"
    rm "$work_dir/info.dat"
}

# The Error box, asked with Ctrl+C as a user of Windows copies a message box's
# text (its title, message and button between dashed lines; Wine hands it to
# X's clipboard), shows the title "Error" and the message $1. A Ctrl+C that
# reaches the box before Qt has heard that it is active is lost too, so it is
# pressed again until the box's text comes.
box_says()
{
    local text
    press ctrl+c
    text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r') &&
        grep -qx Error <<<"$text" && grep -qxF "$1" <<<"$text"
}

start_window_manager

start_taking_keys
type_inputs 1000 20 9
"${wine[@]}" taskkill /IM halvex-calculator.exe
expect_clean_exit "taskkill"
expect_saved 1000/20/9 "taskkill"

start_taking_keys
xdotool type --delay 30 1000
press Tab ctrl+c
wait_for 10 error_box || fail "Calculate without a level showed no Error box"
wait_for 20 is_active "$(error_box)" || fail "the Error box did not get the focus in 20 s"
message="Please enter your desired level (1-99)!"
wait_for 20 box_says "$message" ||
    fail "the Error box does not say \"$message\": $(timeout 5 xclip -o -selection clipboard 2>&1)"
note "Calculate without a level showed the Error box \"$message\""
"${wine[@]}" taskkill /IM halvex-calculator.exe
expect_clean_exit "taskkill behind the Error box"
expect_saved 1000// "taskkill behind the Error box"

start_taking_keys
type_inputs 1000 20 9
"${wine[@]}" wineboot --end-session
expect_clean_exit "the end of the session"
expect_saved 1000/20/9 "the end of the session"
