#!/usr/bin/env bash
# What a Windows screen reader learns of the program from the zip, through UI
# Automation: our own client (uiaclient.exe) reads the window, unpacked and
# started in a fresh Wine prefix on an X server with openbox, while real keys
# drive it: the elements' names and control types, the focus along the Tab
# path, the counts' text changes and their availability after Calculate, and
# the announcement after a command. Wine logs each UI Automation notification
# that the program raises, which is how a test can hear it.
#   screen-reader.sh <halvex-calculator-*-windows-x64.zip> <uiaclient.exe> <Qt version>
set -euo pipefail

# Before Wine 10 a client's first look among the window's children can hang
# the program for good, and before Qt 6.8 the program has no announcement that
# UI Automation carries.
qt_version=$3
wine_version=$(wine --version | sed -n 's/^wine-\([0-9][0-9]*\)\..*/\1/p')
if [ "${wine_version:-0}" -lt 10 ]; then
    echo "SKIP: before Wine 10 a UI Automation client can hang the program for good; this is $(wine --version)"
    exit 77
fi
if [ "$(printf '%s\n' 6.8 "$qt_version" | sort -V | head -n1)" != 6.8 ]; then
    echo "SKIP: the announcement through UI Automation needs Qt 6.8 or later; the zip carries Qt $qt_version"
    exit 77
fi

# shellcheck source=../x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
run_under_xvfb "$@"
unset QT_QPA_PLATFORM WINEPATH WINEPREFIX
zip=$(realpath "$1")
client=$(realpath "$2")

base=$(mktemp -d)
client_pid=''
finish()
{
    exec 3>&- # the end of the client's requests, on which it ends
    [ -z "$client_pid" ] || wait_for 10 not_running "$client_pid" || kill "$client_pid" 2>/dev/null || true
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    rm -rf "$base"
    cleanup
}
trap finish EXIT
(cd "$base" && cmake -E tar xf "$zip")
work_dir=$(find "$base" -mindepth 1 -maxdepth 1 -type d)
[ -f "$work_dir/halvex-calculator.exe" ] || fail "the zip holds no folder with halvex-calculator.exe"

export WINEPREFIX=$base/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wineboot --init
wineserver -w
start_window_manager

# The program, with Wine's report of each UI Automation notification raised.
(cd "$work_dir" && WINEDEBUG=-all,fixme+uiautomation exec wine halvex-calculator.exe 2>"$base/program.log") &
app_pid=$!
wait_for 60 window_or_end || fail "no window captioned \"$CAPTION\" appeared in 60 s"
program_ended && fail "the program ended before it showed its window"
window=$(find_window "^$CAPTION\$")
wait_for 20 is_active "$window" || fail "the main window did not get the focus in 20 s"

# The client takes requests from a FIFO, held open here, and reports to a file.
mkfifo "$base/requests"
wine "$client" "$CAPTION" <"$base/requests" >"$base/client.log" 2>"$base/client.err" &
client_pid=$!
exec 3>"$base/requests"
report="$base/client.log"

# The client's lines of kind $1 (tab-separated fields after it).
reported()
{
    grep "^$1"$'\t' "$report" | cut -f2-
}

# Waits up to $1 seconds until the client has reported the line $2.
expect_line()
{
    wait_for "$1" grep -qxF -- "$2" "$report" ||
        fail "the client did not report \"$2\" in $1 s; it reported: $(tail -n 20 "$report")"
}

ask()
{
    echo "$1" >&3
}

expect_line 60 $'window\tWindow\t'"$CAPTION"
note "the client found the window: Window \"$CAPTION\""

# What the screen reader tests share: the rune sheet's rows, the kinds and the
# results of 1000 and 20 (../screenreader_results.py).
shared()
{
    PYTHONDONTWRITEBYTECODE=1 python3 -c "import sys; sys.path.insert(0, sys.argv[1])
from screenreader_results import *
$1" "$(dirname "$0")/.."
}
mapfile -t KINDS < <(shared 'print(*KINDS, sep="\n")')
readonly KINDS

# The elements in the order a screen reader walks them, each with its control
# type and name: the input group, the buttons and boxes, the rune sheet with
# its headings and cells, the counts and the menu bar.
expected_tree()
{
    local element kind level each
    for element in Group$'\t' Image$'\tHalvex Calculator logo' Group$'\tData' \
        Text$'\tCurrent Experience:' Edit$'\tCurrent Experience' Text$'\tDesired Level:' \
        Button$'\tDecrease desired level' Edit$'\tDesired Level' Button$'\tIncrease desired level' \
        Button$'\tNext' Button$'\tCalculate' Text$'\tCurrent Lvl' Edit$'\tCurrent Lvl' \
        Table$'\tRune reference' Pane$'\t' Header$'\tRune' Header$'\tRequired Lvl' Header$'\tEXP Each'; do
        printf 'element\t%s\n' "$element"
    done
    while read -r kind level each; do
        printf 'element\tDataItem\t%s\n' "$kind" "$level" "$each"
    done < <(shared 'for row in RUNE_SHEET: print(*row)')
    printf 'element\tText\t# Required\n'
    printf 'element\tEdit\t%s runes required\n' "${KINDS[@]}"
    printf 'element\t%s\n' MenuBar$'\t' MenuItem$'\tMain' MenuItem$'\tHotkeys' MenuItem$'\tMultiple'
}

ask tree
wait_for 60 grep -q $'^elements\t' "$report" || fail "the client listed no elements in 60 s"
tree=$(grep $'^element\t' "$report")
[ "$tree" = "$(expected_tree)" ] ||
    fail "the elements differ from what a screen reader should meet: $(diff <(expected_tree) <(echo "$tree"))"
note "the client met $(reported elements) elements, each by its name and control type, the logo to the menu bar"

# 1000, Tab, 20 and Ctrl+C: the focus moves to the level box, and Calculate
# changes the current level and the counts, each described with its
# availability.
ask watch
expect_line 20 watching
xdotool type --delay 30 1000
press Tab
expect_line 20 $'focus\tEdit\tDesired Level'
xdotool type --delay 30 20
press ctrl+c
expect_line 20 $'text\t'"${KINDS[-1]} runes required"
changed=$(reported text | grep -vx 'Current Experience\|Desired Level')
[ "$changed" = "$(printf '%s\n' "Current Lvl" "${KINDS[@]/%/ runes required}")" ] ||
    fail "Calculate changed the text of $(paste -sd, <<<"$changed"), not of the current level and the counts in box order"
note "typed 1000, Tab and 20; Ctrl+C changed the text of the current level and of the ${#KINDS[@]} counts, ${KINDS[0]} to ${KINDS[-1]}"

ask descriptions
expect_line 120 described
for kind in "${KINDS[@]}"; do
    case $kind in
    Air | Mind | Water | Earth) availability="Can be crafted now." ;;
    Fire | Body) availability="Unlocks on the way to the desired level." ;;
    *) availability="Out of reach at the desired level." ;;
    esac
    description=$(reported description | grep "^$kind runes required"$'\t' | cut -f2)
    [ "${description% "$availability"}" != "$description" ] ||
        fail "the $kind count's full description \"$description\" does not end with \"$availability\""
done
note "each count's full description ends with its availability: Air to Earth crafted now, Fire and Body unlocked on the way, Cosmic to Soul out of reach"

# The announcement, which Windows' screen readers speak wherever the focus
# is: Wine's UI Automation logs each notification raised (kind Other, all of
# it processed) and drops it.
announced()
{
    grep -F "UiaRaiseNotificationEvent (" "$base/program.log" | grep -qF ", 4, 2, L\"$1\", L\"\"): stub"
}
expect_announced()
{
    wait_for 20 announced "$1" ||
        fail "$2 announced nothing through UI Automation but: $(grep -F UiaRaiseNotificationEvent "$base/program.log" | cut -d'(' -f2- | paste -sd' ')"
    note "$2 announced \"$1\""
}
expect_announced "$(shared 'print(RESULTS)')" "Ctrl+C"
press ctrl+n
expect_announced "Current level 9. Desired level 10." "Ctrl+N"

# Tab from the level box: Calculate, the rune sheet (its first cell), Next and
# back to the experience box.
focused_from=$(grep -c . "$report")
for stop in $'Button\tCalculate' $'DataItem\tAir' $'Button\tNext' $'Edit\tCurrent Experience'; do
    press Tab
    expect_line 20 "focus"$'\t'"$stop"
done
path=$(tail -n +"$((focused_from + 1))" "$report" | grep $'^focus\t' | cut -f2- | uniq | paste -sd'>')
[ "$path" = $'Button\tCalculate>DataItem\tAir>Button\tNext>Edit\tCurrent Experience' ] ||
    fail "Tab from the level box moved the focus along $path"
note "Tab moved the focus from the level box to Calculate, the rune sheet, Next and the experience box"

press alt+F4
expect_clean_exit "Alt+F4"
