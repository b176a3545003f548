#!/usr/bin/env bash
# The zip for Windows users, as a user meets it: unpacked into a folder with a
# space in its name and started there in a fresh Wine prefix, with nothing on
# WINEPATH (so every DLL comes from the zip or from Windows), on an X server
# with openbox, driven by real keys and clicks with xdotool: Calculate, Open,
# the close that writes info.dat byte for byte, Open and the close where a
# killed save left no info.dat, and a read-only info.dat left alone. Before
# that, its files as Windows reads them: the program's headers, and the
# licence texts' line ends.
#   program.sh <halvex-calculator-*-windows-x64.zip> <halvex-client-size.exe>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
unset QT_QPA_PLATFORM WINEPATH WINEPREFIX
zip=$(realpath "$1")
client_size=$(realpath "$2")

# The input boxes' centres in the client area, below the menu bar.
readonly EXP_AT=(56 200) LVL_AT=(39 242)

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

new_wine_prefix "$base/prefix"
read_client_height "$client_size"
note "a fresh Wine prefix; the program in \"${work_dir#"$base/"}\""

start_window_manager

# Calculate from the keys, then a close with Alt+F4.
[ ! -e "$work_dir/info.dat" ] || fail "the zip holds an info.dat"
start_in_folder halvex-calculator.exe
calculate_from_keys
press alt+F4
expect_clean_exit "Alt+F4"
expect_file_line 1000/20/9 "the close after Calculate"

# Open reads the line; the close writes it back unchanged.
printf '5000/31/12\r\n' >"$work_dir/info.dat"
start_in_folder halvex-calculator.exe
# Wine may hand a key to the window before Qt has heard that it is active, and
# then no shortcut of the window takes it: the box keeps the caret and stays
# empty (seen once in 20 runs on a loaded machine). Open reads the same line
# again, so Ctrl+O is pressed until the box shows it.
opened()
{
    press ctrl+o
    box_holds "${EXP_AT[@]}" "$1"
}
wait_for 10 opened 5000 || fail "the experience box after Ctrl+O does not show 5000"
expect_box_holds "${LVL_AT[@]}" 31 "the level box after Open"
expect_box_holds "${CLVL_AT[@]}" 12 "the current level after Open"
note "Ctrl+O read 5000/31/12 into the boxes"
press alt+F4
expect_clean_exit "Alt+F4 after Open"
expect_file_line 5000/31/12 "the close after Open"

# What a close killed between the renames of its replace leaves: no info.dat,
# the old line in an older temporary file and the new one in a newer. Open
# reads the new one; the close puts it in place and removes both.
rm "$work_dir/info.dat"
printf '5000/31/12\r\n' >"$work_dir/info.dat.1234.tmp"
touch -d '2001-02-03 04:05:06' "$work_dir/info.dat.1234.tmp"
printf '6000/32/13\r\n' >"$work_dir/info.dat.5678.tmp"
start_in_folder halvex-calculator.exe
wait_for 10 opened 6000 || fail "the experience box after Ctrl+O without info.dat does not show 6000"
expect_box_holds "${LVL_AT[@]}" 32 "the level box after Open without info.dat"
note "Ctrl+O without info.dat read 6000/32/13 from the newer temporary file"
press alt+F4
expect_clean_exit "Alt+F4 after Open without info.dat"
expect_file_line 6000/32/13 "the close after Open without info.dat"
leftovers=$(find "$work_dir" -maxdepth 1 -name '*.tmp' -printf '%f ')
[ -z "$leftovers" ] || fail "the close left $leftovers"
note "the close removed both temporary files"

# A read-only info.dat (Wine gives the file the read-only attribute) is left
# alone by the close, its bytes and its time.
printf '777/50/3\r\n' >"$work_dir/info.dat"
touch -d '2001-02-03 04:05:06' "$work_dir/info.dat"
chmod a-w "$work_dir/info.dat"
before=$(stat -c %Y "$work_dir/info.dat")
start_in_folder halvex-calculator.exe
xdotool type --delay 30 4242
press alt+F4
expect_clean_exit "Alt+F4 with a read-only info.dat"
expect_file_line 777/50/3 "the close with a read-only info.dat"
[ "$(stat -c %Y "$work_dir/info.dat")" = "$before" ] || fail "the read-only info.dat was touched"
note "the read-only info.dat kept its time"
