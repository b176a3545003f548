#!/usr/bin/env bash
# Runs a test on a private X server under a window manager: placing windows,
# minimising and maximising them and keeping owned windows in front are the
# window manager's work on X11, so the offscreen platform cannot show them.
#   with-window-manager.sh [--window-manager=openbox|kwin] <test executable> [its arguments]
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"

case $1 in
--window-manager=*)
    window_manager=${1#--window-manager=}
    shift
    ;;
esac
start_window_manager
# Not exec: the window manager is stopped when the test ends.
"$@"
