#!/usr/bin/env bash
# The real program on a real X server, ended as a session or a terminal ends
# it: SIGTERM (logout, shutdown), SIGHUP (terminal closed) and SIGINT (Ctrl+C
# in the terminal) must save info.dat and exit 0, like the close box, also
# with a modal Error box and the multiples window open; and so must a logout
# through an X session manager (XSMP: SaveYourself with shutdown, then Die).
#   session-end.sh <path to halvex-calculator> <path to halvex-session-manager>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")
session_manager=$(realpath "$2")

error_box()
{
    find_window '^Error$'
}

start_window_manager

for signal in TERM HUP INT; do
    start_program "$program"
    type_inputs 1000 20 9
    kill -s "$signal" "$app_pid"
    expect_clean_exit "SIG$signal"
    expect_saved 1000/20/9 "SIG$signal"
done

# Behind a modal Error box, with the multiples window shown.
start_program "$program"
press alt+u
wait_for 5 find_window '^Mutiple Table$' || fail "Alt+U showed no multiples window"
xdotool windowactivate --sync "$window"
wait_for 5 is_active "$window" || fail "the main window did not come back to the front"
xdotool type --delay 30 1000
press Tab ctrl+c
wait_for 5 error_box || fail "Calculate without a level showed no Error box"
kill -s TERM "$app_pid"
expect_clean_exit "SIGTERM behind the Error box"
expect_saved 1000// "SIGTERM behind the Error box"

# A desktop's logout through its session manager, which starts the program
# and exits with the program's exit status.
start_program "$session_manager" "$program"
type_inputs 1000 20 9
kill -s USR1 "$app_pid"
expect_clean_exit "a logout through the session manager"
expect_saved 1000/20/9 "a logout through the session manager"
