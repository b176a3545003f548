#!/usr/bin/env bash
# Runs a Windows test on Qt's windows platform under Wine, on a private X
# server with openbox: Wine draws the program's windows as X windows, and a
# window manager places, raises and focuses them as a desktop does.
#   on-desktop.sh <wine.sh> --prefix=<Wine prefix> [its other options] <test.exe> [its arguments]
# The prefix's Wine server ends with the test: its desktop belongs to this X
# server, which ends too.
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
run_under_xvfb "$@"
export QT_QPA_PLATFORM=windows

start_window_manager
status=0
"$@" || status=$?
"$1" "$2" --end
exit "$status"
