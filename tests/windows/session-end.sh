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
    find_window '^Error$'
}

start_window_manager

start_program "${wine[@]}" "$program"
type_inputs 1000 20 9
"${wine[@]}" taskkill /IM halvex-calculator.exe
expect_clean_exit "taskkill"
expect_saved 1000/20/9 "taskkill"

start_program "${wine[@]}" "$program"
xdotool type --delay 30 1000
press Tab ctrl+c
wait_for 10 error_box || fail "Calculate without a level showed no Error box"
"${wine[@]}" taskkill /IM halvex-calculator.exe
expect_clean_exit "taskkill behind the Error box"
expect_saved 1000// "taskkill behind the Error box"

start_program "${wine[@]}" "$program"
type_inputs 1000 20 9
"${wine[@]}" wineboot --end-session
expect_clean_exit "the end of the session"
expect_saved 1000/20/9 "the end of the session"
