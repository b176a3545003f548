#!/usr/bin/env bash
# The installer as a user meets it, in a fresh Wine prefix on an X server with
# openbox: a silent install (/S) puts the zip's files, byte for byte, into the
# user's own programs folder, with a Start menu shortcut that starts the
# program in that folder and an entry in the user's list of installed programs.
# The program, started as the shortcut starts it and driven by real keys,
# keeps info.dat in the shortcut's folder; a silent uninstall through that
# entry takes away everything but info.dat. Only what the installer did
# counts, never its exit code: a 32-bit installer under a Wine without 32-bit
# support exits 0 having done nothing.
#   installer.sh <halvex-calculator-*-windows-x64-setup.exe> <halvex-calculator-*-windows-x64.zip>
#                <halvex-client-size.exe>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
unset QT_QPA_PLATFORM WINEPATH WINEPREFIX
installer=$(realpath "$1")
zip=$(realpath "$2")
client_size=$(realpath "$3")

readonly UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvex Calculator'

base=$(mktemp -d)
trap '[ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true; rm -rf "$base"; cleanup' EXIT
(cd "$base" && cmake -E tar xf "$zip")
zip_folder=$(find "$base" -mindepth 1 -maxdepth 1 -type d)

new_wine_prefix "$base/prefix"
read_client_height "$client_size"

# What Windows calls the environment variable $1, and its Unix path.
windows_variable()
{
    wine cmd /c echo "%$1%" | tr -d '\r'
}
unix_path()
{
    winepath -u "$1" 2>/dev/null
}

# The value $1 of the uninstall entry, empty when it has none.
uninstall_value()
{
    wine reg query "$UNINSTALL_KEY" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

install_folder="$(windows_variable LOCALAPPDATA)\\Programs\\Halvex Calculator"
shortcut=$(unix_path "$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Halvex Calculator.lnk")
folder=$(unix_path "$install_folder")

wine "$installer" /S || true
wineserver -w
[ -d "$folder" ] || fail "the silent install made no folder $install_folder"
diff -r -x uninstall.exe "$zip_folder" "$folder" >&2 ||
    fail "$install_folder does not hold the zip's files, byte for byte"
[ -f "$folder/uninstall.exe" ] || fail "$install_folder holds no uninstall.exe"
note "the silent install put the zip's $(find "$zip_folder" -type f | wc -l) files and uninstall.exe into $install_folder"

[ -f "$shortcut" ] || fail "no Start menu shortcut $shortcut"
link=$("$(dirname "$0")/shortcut.py" "$shortcut") || fail "the Start menu shortcut cannot be read"
target=$(sed -n 1p <<<"$link")
start_folder=$(sed -n 2p <<<"$link")
[ "$target" = "$install_folder\\halvex-calculator.exe" ] ||
    fail "the Start menu shortcut starts \"$target\", not the installed program"
[ "$start_folder" = "$install_folder" ] ||
    fail "the Start menu shortcut starts the program in \"$start_folder\", not in $install_folder"
note "the Start menu shortcut starts $target in $start_folder"

[ "$(uninstall_value DisplayName)" = "Halvex Calculator" ] ||
    fail "no uninstall entry named Halvex Calculator under $UNINSTALL_KEY"
[ "$(uninstall_value InstallLocation)" = "$install_folder" ] ||
    fail "the uninstall entry's InstallLocation is \"$(uninstall_value InstallLocation)\""
quiet_uninstall=$(uninstall_value QuietUninstallString)
[ "$quiet_uninstall" = "\"$install_folder\\uninstall.exe\" /S" ] ||
    fail "the uninstall entry's QuietUninstallString is \"$quiet_uninstall\""
note "the uninstall entry under HKCU: Halvex Calculator, uninstalled by $quiet_uninstall"

# The program from the shortcut: its target in its working folder.
start_window_manager
work_dir=$(unix_path "$start_folder")
start_in_folder "$target"
calculate_from_keys
press alt+F4
expect_clean_exit "Alt+F4"
expect_file_line 1000/20/9 "the close after Calculate, started from the shortcut"

uninstaller=${quiet_uninstall#\"}
uninstaller=${uninstaller%%\"*}
wine "$uninstaller" /S || true
wineserver -w
left=$(cd "$folder" && find . -mindepth 1)
[ "$left" = ./info.dat ] || fail "the uninstall left $(tr '\n' ' ' <<<"$left")in $install_folder, not info.dat alone"
expect_file_line 1000/20/9 "the uninstall"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start menu shortcut"
[ -z "$(uninstall_value DisplayName)" ] || fail "the uninstall left its entry under $UNINSTALL_KEY"
note "the silent uninstall took away its files, the shortcut and the entry, and left info.dat"
