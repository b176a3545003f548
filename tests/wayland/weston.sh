#!/usr/bin/env bash
# The real program on a Wayland compositor, Weston's headless back end, with
# the driver plugin playing the user inside it: it enters 1000 and 20, runs
# Calculate, asks for maximise and full screen on the main window and on the
# multiples window and closes the main window. Neither may kill the program
# with a protocol error or leave a window maximised or full screen; the close
# must save info.dat and exit 0. Where an X display is there too, as XWayland
# gives one, the program must choose X11 unless QT_QPA_PLATFORM names a
# platform.
#   weston.sh <path to halvex-calculator> <folder with generic/libhalvexdriver.so>
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")
plugins=$(realpath "$2")
x_display=$DISPLAY
unset QT_QPA_PLATFORM DISPLAY

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
socket="halvex-$$-$RANDOM"
weston_pid=''
trap 'cleanup; [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT

weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    --width=1024 --height=640 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
wait_for_start "$weston_pid" weston "$runtime/weston.log" test -S "$runtime/$socket"
note "weston $(weston --version | cut -d' ' -f2) runs headless on $socket"

# Runs the program under the driver with the environment given as arguments;
# sets `status` and `report`.
drive()
{
    work_dir=$(mktemp -d)
    status=0
    (cd "$work_dir" && exec env WAYLAND_DISPLAY="$socket" QT_PLUGIN_PATH="$plugins" \
        QT_QPA_GENERIC_PLUGINS="halvexdriver:$work_dir/report" "$@" timeout 60 "$program") \
        >"$work_dir/output" 2>&1 || status=$?
    report=$(cat "$work_dir/report" 2>/dev/null || true)
}

# Checks what the driver saw and what the close saved, for the case named in $1.
expect_survived()
{
    local how=$1
    if [ "$status" -ne 0 ] || ! grep -qx closing <<<"$report"; then
        cat "$work_dir/output" >&2
        fail "$how: the program exited with $status; the driver saw: $(tr '\n' ';' <<<"$report")"
    fi
    local form
    for form in Form1 Form2; do
        stayed_normal "$form" "$report" ||
            fail "$how: $form did not stay normal and fixed: $(tr '\n' ';' <<<"$report")"
    done
    expect_saved 1000/20/9 "$how"
    rm -rf "$work_dir"
    work_dir=''
}

expect_platform()
{
    grep -qx "platform $1" <<<"$report" ||
        fail "$2: the program chose $(grep '^platform' <<<"$report" || echo nothing), not $1"
    note "$2: the program runs on $1"
}

# Wayland alone, named by the user or chosen by Qt for a Wayland session.
drive QT_QPA_PLATFORM=wayland
expect_platform wayland "QT_QPA_PLATFORM=wayland"
expect_survived "maximise on Wayland"

drive XDG_SESSION_TYPE=wayland
expect_platform wayland "a Wayland session without X"
expect_survived "maximise in a Wayland session without X"

# An X display beside the compositor: X11, unless the user names Wayland.
drive DISPLAY="$x_display" XDG_SESSION_TYPE=wayland
expect_platform xcb "a Wayland session with XWayland"
expect_saved 1000/20/9 "the close on X11"
rm -rf "$work_dir"
work_dir=''

drive DISPLAY="$x_display" QT_QPA_PLATFORM=wayland
expect_platform wayland "QT_QPA_PLATFORM=wayland beside XWayland"
expect_survived "maximise on Wayland beside XWayland"
