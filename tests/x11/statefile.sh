#!/usr/bin/env bash
# The real program against a hostile info.dat: a file size limit of 4 bytes
# (a save then fails with EFBIG; SIGXFSZ must not end the program), a FIFO
# named info.dat (Open must not wait for a writer) and, when run as root, a
# link that another member of the user's group planted in a shared folder
# (the close must not write through it).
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

# Two users of one group, nobody (who runs the program) and uid 4242, share a
# folder of mode 2770. A link there that the other member planted leads the
# save at close nowhere; the user's own link still leads to the user's file.
if [ "$(id -u)" -ne 0 ]; then
    note "SKIP: two users need a run as root"
    exit 0
fi
user=65534 other=4242 group=4343
auth="$wrapper_dir/Xauthority"
cp "$XAUTHORITY" "$auth"
chown "$user" "$auth"
chmod 755 "$wrapper_dir"
as_member="$wrapper_dir/as-member"
printf '#!/bin/sh\nmkdir -m 2770 shared && chgrp %d shared && cd shared &&\n' "$group" >"$as_member"
printf 'exec setpriv --reuid=%d --regid=%d --groups=%d env XAUTHORITY=%q %q\n' \
    "$user" "$user" "$group" "$auth" "$program" >>"$as_member"
chmod 755 "$as_member"

for owner in "$other" "$user"; do
    start_program "$as_member"
    chmod 755 "$work_dir"
    mkdir -m 700 "$work_dir/home"
    printf 'only nobody\n' >"$work_dir/home/private"
    chmod 600 "$work_dir/home/private"
    chown -R "$user:$user" "$work_dir/home"
    ln -s ../home/private "$work_dir/shared/info.dat"
    chown -h "$owner:$group" "$work_dir/shared/info.dat"
    wmctrl -i -c "$window"
    expect_clean_exit "the close box in a group-shared folder, the link of uid $owner"
    [ -L "$work_dir/shared/info.dat" ] || fail "info.dat is no longer a link"
    if [ "$owner" = "$other" ]; then
        expected='only nobody'
    else
        expected='//^M'
    fi
    [ "$(cat -v "$work_dir/home/private")" = "$expected" ] ||
        fail "through the link of uid $owner, the private file holds \"$(cat -v "$work_dir/home/private")\""
    note "the close in a group-shared folder left \"$expected\" in the file that the link of uid $owner names"
done
