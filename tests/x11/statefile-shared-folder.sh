#!/usr/bin/env bash
# The real program in a folder that two users of one group share: nobody, who
# runs the program, and uid 4242, in a folder of mode 2770. A link there that
# the other member planted leads the save at close nowhere; the user's own
# link still leads to the user's file. Two users need root: run as another
# user, the script says so and exits 77, which CTest reports as skipped.
#   statefile-shared-folder.sh <path to halvex-calculator>
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: two users need a run as root"
    exit 77
fi
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
program=$(realpath "$1")

wrapper_dir=$(mktemp -d)
trap 'cleanup; rm -rf "$wrapper_dir"' EXIT

start_window_manager

user=65534 other=4242 group=4343
auth="$wrapper_dir/Xauthority"
cp "$XAUTHORITY" "$auth"
chown "$user" "$auth"
chmod 755 "$wrapper_dir"
# A copy that nobody may run wherever the build folder is (under /root, say).
cp "$program" "$wrapper_dir/halvex-calculator"
program="$wrapper_dir/halvex-calculator"
# So are the sanitizers' suppressions, in a sanitizer build.
if [[ ${LSAN_OPTIONS:-} =~ suppressions=([^:]*) ]]; then
    cp "${BASH_REMATCH[1]}" "$wrapper_dir/lsan.supp"
    LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/"$wrapper_dir/lsan.supp"}
fi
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
