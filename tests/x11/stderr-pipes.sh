#!/usr/bin/env bash
# The real program with stderr on a pipe whose reader has gone and on a full
# pipe that nobody reads, with Qt's debug messages on, so that Qt has something
# to say from the start. A write to the first would end the program with
# SIGPIPE, one to the second would block it for ever: either way the inputs
# typed would be lost. The window must appear, take the inputs and save them,
# at the close box and on SIGTERM.
#   stderr-pipes.sh <path to halvex-calculator>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

fifo_dir=$(mktemp -d)
trap 'cat "$fifo_dir"/sanitizer.* 2>/dev/null || true; cleanup; rm -rf "$fifo_dir"' EXIT
export QT_LOGGING_RULES='*.debug=true'
# The sanitizer build's own reports, down to the suppressions it used, go to
# files shown at the end: on the full pipe its write at the exit would block.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$fifo_dir/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$fifo_dir/sanitizer"

start_window_manager

# Starts the program with stderr on the descriptor $1 of this script.
start_with_stderr_on()
{
    # shellcheck disable=SC2016 # expanded by the inner shell
    start_program bash -c 'exec "$0" 2>&"$1"' "$program" "$1"
    xdotool type --delay 30 1000
    press Tab
    xdotool type --delay 30 20
    press ctrl+c
}

# A pipe whose reader has ended.
exec {gone}> >(exit 0)
wait "$!"
start_with_stderr_on "$gone"
wmctrl -i -c "$window"
expect_clean_exit "the close box, stderr on a pipe without a reader"
expect_saved 1000/20/9 "the close box, stderr on a pipe without a reader"
exec {gone}>&-

# A pipe that is full: its reader is this script, which never reads. It is
# filled through a descriptor of its own, so that the program's stays blocking,
# as a descriptor shared with a shell is.
mkfifo "$fifo_dir/full"
exec {full}<>"$fifo_dir/full"
python3 - "$fifo_dir/full" <<'PY'
import os
import sys

pipe = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
for size in (4096, 1):
    try:
        while True:
            os.write(pipe, b"x" * size)
    except BlockingIOError:
        pass
PY
start_with_stderr_on "$full"
kill -TERM "$app_pid"
expect_clean_exit "SIGTERM, stderr on a full pipe"
expect_saved 1000/20/9 "SIGTERM, stderr on a full pipe"
exec {full}>&-
