#!/usr/bin/env bash
# The real program in a folder that two users of one group share: nobody, who
# runs the program, and uid 4242, in a folder of mode 2770. A link there that
# the other member planted leads the save at close nowhere; the user's own
# link still leads to the user's file. A link that the other member planted
# while the user's own folder was shared leads nowhere either once the folder
# is tightened; and in a folder the user may not list, Open and the close
# still reach info.dat.
# Two users need root: run as another user, the script says so and exits 77,
# which CTest reports as skipped.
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

# The user's own folder, made by nobody's wrapper with the mode $1 and entered.
as_user="$wrapper_dir/as-user"
own_folder()
{
    printf '#!/bin/sh\nmkdir -m %s own && chown %d:%d own && chmod %s own && cd own &&\n' \
        "$1" "$user" "$group" "$1" >"$as_user"
    printf 'exec setpriv --reuid=%d --regid=%d --groups=%d env XAUTHORITY=%q %q\n' \
        "$user" "$user" "$group" "$auth" "$program" >>"$as_user"
    chmod 755 "$as_user"
}

# Another member's link, planted while the user's folder was shared with the
# group, outlives the sharing: after the folder is tightened to 755 the link is
# still the other member's, and the close leads nowhere through it.
own_folder 2775
start_program "$as_user"
chmod 755 "$work_dir"
mkdir -m 700 "$work_dir/home"
printf 'only nobody\n' >"$work_dir/home/private"
chmod 600 "$work_dir/home/private"
chown -R "$user:$user" "$work_dir/home"
ln -s ../home/private "$work_dir/own/info.dat"
chown -h "$other:$group" "$work_dir/own/info.dat"
chmod 755 "$work_dir/own"
wmctrl -i -c "$window"
expect_clean_exit "the close box in a folder tightened after uid $other planted a link"
[ "$(cat -v "$work_dir/home/private")" = 'only nobody' ] ||
    fail "through the link planted while the folder was shared, the private file holds \"$(cat -v "$work_dir/home/private")\""
note "the close in a folder tightened to 755 left the file alone that uid $other's link names"

# A folder the user may write and search but not list (0300), or only search
# (0100): Open reads the user's info.dat and the close saves into it, in place
# where no new file can be made beside it.
for mode in 0300 0100; do
    own_folder "$mode"
    start_program "$as_user"
    printf '7/8/9\r\n' >"$work_dir/own/info.dat"
    chown "$user:$user" "$work_dir/own/info.dat"
    chmod 644 "$work_dir/own/info.dat"
    press ctrl+o
    xdotool type --delay 30 5
    wmctrl -i -c "$window"
    expect_clean_exit "the close box in a folder of mode $mode"
    [ "$(ls -A "$work_dir/own")" = info.dat ] ||
        fail "the folder of mode $mode holds: $(ls -A "$work_dir/own")"
    [ "$(cat -v "$work_dir/own/info.dat")" = '75/8/9^M' ] ||
        fail "after Ctrl+O, 5 and the close in a folder of mode $mode, info.dat holds \"$(cat -v "$work_dir/own/info.dat")\", not 75/8/9"
    note "Ctrl+O, 5 and the close in a folder of mode $mode saved 75/8/9"
done
