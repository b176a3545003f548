#!/usr/bin/env bash
# The zip for Windows users, as a user meets it: unpacked into a folder with a
# space in its name and started there in a fresh Wine prefix, with nothing on
# WINEPATH (so every DLL comes from the zip or from Windows), on an X server
# with openbox, driven by real keys and clicks with xdotool: Calculate, Open,
# the close that writes info.dat byte for byte, and a read-only info.dat left
# alone. Before that, its files as Windows reads them: the program's headers,
# and the licence texts' line ends.
#   program.sh <halvex-calculator-*-windows-x64.zip>
set -euo pipefail
# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
run_under_xvfb "$@"
unset QT_QPA_PLATFORM WINEPATH WINEPREFIX
zip=$(realpath "$1")

# Box centres in the client area, below the menu bar.
readonly EXP_AT=(56 200) LVL_AT=(39 242) CLVL_AT=(56 372) AIR_AT=(483 38) SOUL_AT=(483 374)
readonly CLIENT_HEIGHT=391

base=$(mktemp -d)
# The Wine server of this script's prefix only, once there is one.
trap '[ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true; rm -rf "$base"; cleanup' EXIT
mkdir "$base/Halvex Games"
(cd "$base/Halvex Games" && cmake -E tar xf "$zip")
work_dir=$(find "$base/Halvex Games" -mindepth 1 -maxdepth 1 -type d)
[ -f "$work_dir/halvex-calculator.exe" ] || fail "the zip holds no folder with halvex-calculator.exe"

# A program for the desktop (no console window) with the address-space
# randomisation and non-executable data that Windows programs are built with.
headers=$(x86_64-w64-mingw32-objdump -p "$work_dir/halvex-calculator.exe")
grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" || fail "halvex-calculator.exe is not a Windows GUI program"
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$headers" || fail "halvex-calculator.exe lacks $flag"
done
note "halvex-calculator.exe: a Windows GUI program with DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT"

# No COFF symbol table: NumberOfSymbols, bytes 12 to 15 of the COFF header
# that follows the 4-byte PE signature (whose place the DOS header gives at
# 0x3c), is 0.
le32()
{
    od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '
}
pe_header=$(le32 "$work_dir/halvex-calculator.exe" 60)
symbols=$(le32 "$work_dir/halvex-calculator.exe" $((pe_header + 16)))
[ "$symbols" = 0 ] || fail "halvex-calculator.exe keeps a COFF symbol table of $symbols entries"
note "halvex-calculator.exe has no COFF symbol table"

# The licence texts as Notepad shows them: CR LF line ends, and a byte-order
# mark before UTF-8 text beyond ASCII.
texts=0
while IFS= read -r -d '' text; do
    name=${text#"$work_dir/"}
    ! LC_ALL=C grep -Pzq '(?<!\r)\n' "$text" || fail "$name has a line end without CR"
    if LC_ALL=C grep -Pq '[\x80-\xff]' "$text"; then
        [ "$(head -c3 "$text" | od -An -tx1)" = " ef bb bf" ] || fail "$name, UTF-8, has no byte-order mark"
        texts=$((texts + 1))
    fi
done < <(find "$work_dir/licenses" -type f -print0)
note "the licence texts have CR LF line ends; the $texts beyond ASCII begin with a byte-order mark"

export WINEPREFIX=$base/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wineboot --init
wineserver -w
note "a fresh Wine prefix; the program in \"${work_dir#"$base/"}\""

start_window_manager

# Starts the program in its own folder, as Explorer does, and finds its window.
start_in_folder()
{
    (cd "$work_dir" && exec wine halvex-calculator.exe) &
    app_pid=$!
    wait_for 60 window_or_end || fail "no window captioned \"$CAPTION\" appeared in 60 s"
    program_ended && fail "the program ended before it showed its window"
    window=$(find_window "^$CAPTION\$")
    wait_for 20 is_active "$window" || fail "the main window did not get the focus in 20 s"
    local height
    height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
    menu_height=$((height - CLIENT_HEIGHT))
}

# The text of the box at client position $1 $2: a double click selects it,
# Ctrl+Insert (Windows' other Copy, which Calculate's Ctrl+C leaves alone)
# copies it, and Wine hands the clipboard to X's CLIPBOARD.
box_holds()
{
    xdotool mousemove --window "$window" "$1" $(($2 + menu_height)) click --repeat 2 1
    press ctrl+Insert
    [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "$3" ]
}

expect_box_holds()
{
    wait_for 10 box_holds "$1" "$2" "$3" || fail "$4 does not show $3"
}

# info.dat is the line $1 and CR LF, byte for byte.
expect_file_line()
{
    cmp -s <(printf '%s\r\n' "$1") "$work_dir/info.dat" ||
        fail "info.dat holds $(od -An -c "$work_dir/info.dat" 2>&1), not $1 and CR LF ($2)"
    note "$2: info.dat holds $1 and CR LF"
}

# Calculate from the keys, then a close with Alt+F4.
[ ! -e "$work_dir/info.dat" ] || fail "the zip holds an info.dat"
start_in_folder
xdotool type --delay 30 1000
press Tab
xdotool type --delay 30 20
press ctrl+c
expect_box_holds "${CLVL_AT[@]}" 9 "the current level"
expect_box_holds "${AIR_AT[@]}" 694 "the Air count"
expect_box_holds "${SOUL_AT[@]}" 316 "the Soul count"
note "typed 1000, Tab and 20; Ctrl+C ran Calculate: level 9, 694 Air to 316 Soul runes"
press alt+F4
expect_clean_exit "Alt+F4"
expect_file_line 1000/20/9 "the close after Calculate"

# Open reads the line; the close writes it back unchanged.
printf '5000/31/12\r\n' >"$work_dir/info.dat"
start_in_folder
# Wine may hand a key to the window before Qt has heard that it is active, and
# then no shortcut of the window takes it: the box keeps the caret and stays
# empty (seen once in 20 runs on a loaded machine). Open reads the same line
# again, so Ctrl+O is pressed until the box shows it.
opened()
{
    press ctrl+o
    box_holds "${EXP_AT[@]}" 5000
}
wait_for 10 opened || fail "the experience box after Ctrl+O does not show 5000"
expect_box_holds "${LVL_AT[@]}" 31 "the level box after Open"
expect_box_holds "${CLVL_AT[@]}" 12 "the current level after Open"
note "Ctrl+O read 5000/31/12 into the boxes"
press alt+F4
expect_clean_exit "Alt+F4 after Open"
expect_file_line 5000/31/12 "the close after Open"

# A read-only info.dat (Wine gives the file the read-only attribute) is left
# alone by the close, its bytes and its time.
printf '777/50/3\r\n' >"$work_dir/info.dat"
touch -d '2001-02-03 04:05:06' "$work_dir/info.dat"
chmod a-w "$work_dir/info.dat"
before=$(stat -c %Y "$work_dir/info.dat")
start_in_folder
xdotool type --delay 30 4242
press alt+F4
expect_clean_exit "Alt+F4 with a read-only info.dat"
expect_file_line 777/50/3 "the close with a read-only info.dat"
[ "$(stat -c %Y "$work_dir/info.dat")" = "$before" ] || fail "the read-only info.dat was touched"
note "the read-only info.dat kept its time"
