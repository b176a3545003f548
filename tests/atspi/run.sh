#!/usr/bin/env bash
# What a screen reader reads from the real program: the program on a real X
# server with a window manager, its accessibility bridge always on, read and
# driven through AT-SPI on a D-Bus session of its own.
#   run.sh <path to halvex-calculator>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../x11/lib.sh
source "$here/../x11/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

start_window_manager
work_dir=$(mktemp -d) # the program writes info.dat where it starts
cd "$work_dir"
# Debian's python3 carries the AT-SPI bindings, whatever python3 comes first on PATH.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- /usr/bin/python3 "$here/screen_reader.py" "$program"
