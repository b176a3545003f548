#!/usr/bin/env bash
# The real program against a hostile info.dat: a file size limit of 4 bytes
# (a save then fails with EFBIG; SIGXFSZ must not end the program) and a FIFO
# named info.dat (Open must not wait for a writer), and a limit of 10 open
# files (the save must still find a descriptor). A link in a folder that
# the user's group shares is statefile-shared-folder.sh's, as it needs root.
#   statefile.sh <path to halvex-calculator>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

wrapper_dir=$(mktemp -d)
trap 'cleanup; rm -rf "$wrapper_dir"' EXIT
limited="$wrapper_dir/limited"
printf '#!/bin/sh\nexec prlimit --fsize=4 %q\n' "$program" >"$limited"
chmod +x "$limited"

# info.dat holds $1 and nothing else lies beside it.
expect_only_the_line()
{
    [ "$(cat -v "$work_dir/info.dat")" = "$1" ] ||
        fail "info.dat holds \"$(cat -v "$work_dir/info.dat")\", not \"$1\""
    local entries
    entries=$(ls -A "$work_dir")
    [ "$entries" = info.dat ] || fail "the working folder holds: $entries"
}

start_window_manager

start_program "$limited"
printf '1/2/3\r\n' >"$work_dir/info.dat"
xdotool type --delay 30 1000
# The keys are handled in turn: once Alt+M's menu is open, the save is over.
press ctrl+s alt+m
wait_for 5 menu_open || program_ended ||
    fail "Alt+M after Ctrl+S under a file size limit of 4 bytes opened no menu"
program_ended && fail "Ctrl+S under a file size limit of 4 bytes ended the program"
press Escape
wait_for 5 menu_shut || fail "Escape did not close the menu"
expect_only_the_line '1/2/3^M'
note "Ctrl+S under a file size limit of 4 bytes: the program runs on, info.dat keeps 1/2/3, no temporary file"
wmctrl -i -c "$window"
expect_clean_exit "the close box under a file size limit of 4 bytes"
expect_only_the_line '1/2/3^M'

start_program "$program"
mkfifo "$work_dir/info.dat"
# The close comes after Ctrl+O: an Open that waited for a writer would keep
# the program from ever handling it.
press ctrl+o
wmctrl -i -c "$window"
expect_clean_exit "the close box after Ctrl+O on a FIFO named info.dat"
[ -p "$work_dir/info.dat" ] || fail "info.dat is no longer a FIFO"

# Near the limit of open files: the close still saves, a new file and over
# an old one, which is then rewritten in place. The limit is the lowest under
# which the program starts at all: 10 (Qt holds 9 descriptors once the window
# is up, so the save finds one), or a little more in a sanitizer build, whose
# start needs more. The program starts with descriptors 0 to 2 only, as from
# a desktop, not with those the test runner leaves open.
limited_files="$wrapper_dir/limited-files"
limit_files()
{
    printf '#!/bin/sh\nexec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-\nexec prlimit --nofile=%d %q\n' \
        "$1" "$program" >"$limited_files"
    chmod +x "$limited_files"
}

starts_under()
{
    limit_files "$1"
    [ -z "$work_dir" ] || rm -rf "$work_dir"
    work_dir=$(mktemp -d)
    (cd "$work_dir" && exec "$limited_files" 2>/dev/null) &
    app_pid=$!
    wait_for 15 window_or_end
    if program_ended; then
        wait "$app_pid" || true
        return 1
    fi
    kill "$app_pid"
    wait "$app_pid" || true
}

files=10
until starts_under "$files"; do
    files=$((files + 1))
    [ "$files" -le 16 ] || fail "the program does not start with 16 open files at most"
done
limit_files "$files"
for old in '' '1/2/3'; do
    start_program "$limited_files"
    [ -z "$old" ] || printf '%s\r\n' "$old" >"$work_dir/info.dat"
    type_inputs 1000 20 9
    [ -z "$old" ] || printf '%s\r\n' "$old" >"$work_dir/info.dat"
    wmctrl -i -c "$window"
    expect_clean_exit "the close box with $files open files at most"
    expect_only_the_line '1000/20/9^M'
    note "the close with $files open files at most saved 1000/20/9${old:+ over $old}"
done
