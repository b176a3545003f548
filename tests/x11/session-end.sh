#!/usr/bin/env bash
# The real program on a real X server, ended as a session or a terminal ends
# it: SIGTERM (logout, shutdown), SIGHUP (terminal closed) and SIGINT (Ctrl+C
# in the terminal) must save info.dat and exit 0, like the close box, also
# with a modal Error box and the multiples window open, and also when the
# signal keeps coming; and so must a logout through an X session manager
# (XSMP: SaveYourself with shutdown, then Die). A signal the program was
# started with ignored (nohup, a background job) stays ignored.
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

# Whether the program ignores (SigIgn) or catches (SigCgt) the signal named $2,
# by the mask of that name in /proc.
signal_mask_has()
{
    local mask number
    mask=$(awk -v field="$1:" '$1 == field {print $2}' "/proc/$app_pid/status")
    number=$(kill -l "$2")
    [ -n "$mask" ] && (((16#$mask >> (number - 1)) & 1))
}

# Sends the signal $1 to the program without pause until the program is gone.
send_stream()
{
    while kill -s "$1" "$app_pid" 2>/dev/null; do :; done
}

start_window_manager

# A shell starts a background job with SIGINT ignored: each run here gets the
# default handling back, as from a terminal.
with_default_signals=(env "--default-signal=TERM,HUP,INT")

for signal in TERM HUP INT; do
    start_program "${with_default_signals[@]}" "$program"
    type_inputs 1000 20 9
    kill -s "$signal" "$app_pid"
    expect_clean_exit "SIG$signal"
    expect_saved 1000/20/9 "SIG$signal"
done

# Held down, as Ctrl+C in a terminal: once the first signal has started the
# shut-down, the later ones change nothing.
for signal in TERM HUP INT; do
    start_program "${with_default_signals[@]}" "$program"
    type_inputs 1000 20 9
    send_stream "$signal" &
    stream_pid=$!
    expect_clean_exit "a stream of SIG$signal"
    wait "$stream_pid"
    expect_saved 1000/20/9 "a stream of SIG$signal"
done

# Started by the command in the remaining arguments, which ignores the signal
# $1 (nohup ignores SIGHUP, a shell SIGINT for a background job): the program
# leaves it so, and runs on after one arrives.
expect_ignored_signal_stays_ignored()
{
    local signal=$1
    shift
    local how="SIG$signal under $1"
    start_program "$@" "$program"
    type_inputs 1000 20 9
    kill -s "$signal" "$app_pid"
    signal_mask_has SigIgn "$signal" || fail "$how is no longer ignored"
    signal_mask_has SigCgt "$signal" && fail "the program catches $how"
    # Keys after the signal still reach a running program: a Save of an
    # edit, then a menu, which opens only once the program has handled what
    # came before it, a wake-up by the signal included.
    press BackSpace ctrl+s
    wait_for 5 holds_line 1000/2/9 || fail "Save after $how saved nothing"
    press alt+m
    wait_for 5 menu_open || fail "Alt+M after $how opened no menu"
    program_ended && fail "$how ended the program"
    press Escape
    wait_for 5 menu_shut || fail "Escape did not close the menu"
    note "$how stays ignored: the program runs on"
    wmctrl -i -c "$window"
    expect_clean_exit "the close box after $how"
    expect_saved 1000/2/9 "the close box after $how"
}

expect_ignored_signal_stays_ignored HUP nohup
expect_ignored_signal_stays_ignored INT env --ignore-signal=INT

# Behind a modal Error box, with the multiples window shown.
start_program "$program"
press alt+u
wait_for 5 find_window '^Mutiple Table$' || fail "Alt+U showed no multiples window"
xdotool windowactivate --sync "$window"
wait_for 20 is_active "$window" || fail "the main window did not come back to the front in 20 s"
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
