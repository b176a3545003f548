# shellcheck shell=bash
# Helpers for driving the Windows program as a user meets it, under Wine on an
# X server with openbox: sourced by program.sh (the zip) and installer.sh (the
# installer), which start it in the folder work_dir of a fresh Wine prefix and
# drive it with real keys and clicks through xdotool.
# shellcheck source=../x11/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../x11/lib.sh"

# Box centres in the client area, below the menu bar.
readonly CLVL_AT=(56 372) AIR_AT=(483 38) SOUL_AT=(483 374)

# Makes the Wine prefix $1 afresh, as a new Windows user's: no Mono or Gecko
# to install, and no menu entries on the host for the shortcuts made in it.
new_wine_prefix()
{
    export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
    wineboot --init
    wineserver -w
}

# Sets CLIENT_HEIGHT, the client area's below the menu bar, which the kinds
# make it: halvex-client-size.exe ($1) prints it, run in the prefix of
# new_wine_prefix.
read_client_height()
{
    read -r _ CLIENT_HEIGHT < <(wine "$1" | tr -d '\r')
    readonly CLIENT_HEIGHT
}

# Starts the program $1 (a name or a Windows path) in work_dir, as Explorer
# does, and finds its window.
start_in_folder()
{
    (cd "$work_dir" && exec wine "$1") &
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

# Types 1000, Tab and 20 and presses Ctrl+C: Calculate shows level 9 and the
# counts.
calculate_from_keys()
{
    xdotool type --delay 30 1000
    press Tab
    xdotool type --delay 30 20
    press ctrl+c
    expect_box_holds "${CLVL_AT[@]}" 9 "the current level"
    expect_box_holds "${AIR_AT[@]}" 694 "the Air count"
    expect_box_holds "${SOUL_AT[@]}" 316 "the Soul count"
    note "typed 1000, Tab and 20; Ctrl+C ran Calculate: level 9, 694 Air to 316 Soul runes"
}

# info.dat in work_dir is the line $1 and CR LF, byte for byte.
expect_file_line()
{
    cmp -s <(printf '%s\r\n' "$1") "$work_dir/info.dat" ||
        fail "info.dat holds $(od -An -c "$work_dir/info.dat" 2>&1), not $1 and CR LF ($2)"
    note "$2: info.dat holds $1 and CR LF"
}
