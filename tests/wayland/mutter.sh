#!/usr/bin/env bash
# The real program on GNOME's compositor, mutter, headless and without X, with
# the driver plugin of the Weston test playing the user inside it: it enters
# 1000 and 20, runs Calculate, asks for maximise and full screen on the main
# window and on the multiples window and closes the main window. Neither may
# kill the program with a protocol error or leave a window maximised or full
# screen; the close must
# save info.dat and exit 0.
#   mutter.sh <path to halvex-calculator> <folder with generic/libhalvexdriver.so>
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
program=$(realpath "$1")
plugins=$(realpath "$2")
unset DISPLAY QT_QPA_PLATFORM

start_private_session
socket="halvex-$$-$RANDOM"
env "${session_env[@]}" mutter --wayland --headless --virtual-monitor 1280x1024 --no-x11 \
    --wayland-display="$socket" >"$wm_home/mutter.log" 2>&1 &
wm_pid=$!
runtime=$wm_home/runtime
wait_for_start "$wm_pid" mutter "$wm_home/mutter.log" test -S "$runtime/$socket"
note "$(mutter --version | head -1) runs headless on $socket"

work_dir=$(mktemp -d)
status=0
(cd "$work_dir" && exec env XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
    QT_QPA_PLATFORM=wayland QT_PLUGIN_PATH="$plugins" \
    QT_QPA_GENERIC_PLUGINS="halvexdriver:$work_dir/report" timeout 60 "$program") \
    >"$work_dir/output" 2>&1 || status=$?
report=$(cat "$work_dir/report" 2>/dev/null || true)

if [ "$status" -ne 0 ] || ! grep -qx closing <<<"$report"; then
    cat "$work_dir/output" >&2
    fail "the program exited with $status; the driver saw: $(tr '\n' ';' <<<"$report")"
fi
grep -qx "platform wayland" <<<"$report" ||
    fail "the program chose $(grep '^platform' <<<"$report" || echo nothing), not wayland"
for form in Form1 Form2; do
    stayed_normal "$form" "$report" ||
        fail "$form did not stay normal and fixed: $(tr '\n' ';' <<<"$report")"
    note "$form refused maximise and kept its fixed size"
done
grep -qi 'protocol error' "$work_dir/output" && fail "a protocol error: $(cat "$work_dir/output")"
note "the program exited 0 without a protocol error"
expect_saved 1000/20/9 "the close on mutter"
