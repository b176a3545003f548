#!/usr/bin/env bash
# The real program started without its standard descriptors, as a launcher or
# a shell's `exec 2>&-` can start it, and without XDG_RUNTIME_DIR, so that Qt
# warns at once: the window must still appear, answer and save at its close.
# Had the X connection taken descriptor 2, the warning would go into the X
# stream and the program would wait for an answer for ever.
#   closed-streams.sh <path to halvex-calculator>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

wrapper_dir=$(mktemp -d)
trap 'cleanup; rm -rf "$wrapper_dir"' EXIT

start_window_manager

for closed in '2>&-' '0<&- 1>&- 2>&-' '1>&-'; do
    wrapper="$wrapper_dir/closed"
    printf '#!/bin/sh\nunset XDG_RUNTIME_DIR\nexec %q %s\n' "$program" "$closed" >"$wrapper"
    chmod +x "$wrapper"
    start_program "$wrapper"
    xdotool type --delay 30 1000
    press Tab
    xdotool type --delay 30 20
    press ctrl+c
    wmctrl -i -c "$window"
    expect_clean_exit "the close box of a program started with $closed"
    expect_saved 1000/20/9 "the close of a program started with $closed"
done
