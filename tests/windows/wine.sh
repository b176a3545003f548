#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: the Windows build's
# CMAKE_CROSSCOMPILING_EMULATOR, through which CTest runs every suite.
#   wine.sh --prefix=<Wine prefix> --dlls=<folder>[:<folder>...] <program.exe> [its arguments]
#   wine.sh --prefix=<Wine prefix> --new-prefix   make the prefix afresh (the suites' fixture)
#   wine.sh --prefix=<Wine prefix> --end          end the prefix's Wine server
#
# What Wine does to a program's environment, and what this script does about it:
# - Wine hands a Windows program no QT_* variable (it keeps PATH, TEMP, TMP,
#   HOME and QT_* for itself, and passes WINEQT_* on as QT_*): each QT_*
#   variable is passed as WINEQT_*.
# - The offscreen platform draws with FreeType from a font folder, which no
#   Windows path gives: QT_QPA_FONTDIR is the Liberation fonts' (Arial's and
#   Times New Roman's metrics), unless set: fonts-liberation2's folder on
#   Debian 12, fonts-liberation's from Debian 13 on, which took them over.
# - Debian's Wine does not find the fonts of its fonts-wine package (Tahoma,
#   the bitmap MS Sans Serif): the prefix's C:\windows\Fonts links to them,
#   as a Windows has its fonts there.
# - TEMP is a folder of the prefix's C: drive, from which a Unix path such as
#   a test's source folder ("/work/...") leads to C:\work: the prefix's TEMP
#   and TMP are <prefix>-temp, seen through Z:, the drive of the Unix root.
# - Qt Test's plain output goes to the debugger's channel (OutputDebugString),
#   which Wine does not print: a Qt Test program writes it to a file (-o
#   file,txt) that this script prints, unless the arguments name an output.
# - Wine names files on the Unix side in the charset of the caller's
#   LC_CTYPE: under C, as on a machine where no locale is set, a name outside
#   ASCII cannot be made at all. Where that charset is not UTF-8, LC_CTYPE
#   becomes the same locale in UTF-8, or C.UTF-8; every other category, which
#   gives the program its locale, stays the caller's.
# - DISPLAY passes through: the windows platform then draws on that X server.
set -euo pipefail

prefix='' dlls='' action=run
while [ $# -gt 0 ]; do
    case $1 in
    --prefix=*) prefix=${1#--prefix=} ;;
    --dlls=*) dlls=${1#--dlls=} ;;
    --new-prefix) action=new-prefix ;;
    --end) action=end ;;
    *) break ;;
    esac
    shift
done
[ -n "$prefix" ] || { echo "usage: $0 --prefix=<Wine prefix> ..." >&2; exit 2; }

export WINEPREFIX=$prefix WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko to install: a prefix made without asking is a prefix made
# without them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Gives LC_CTYPE the charset UTF-8, as said above.
ctype_in_utf8()
{
    [ "$(locale charmap 2>/dev/null)" != UTF-8 ] || return 0
    local ctype category
    ctype=$(locale 2>/dev/null | sed -n 's/^LC_CTYPE="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p')
    ctype=${ctype%%[.@]*}
    [ "$ctype" != POSIX ] || ctype=C
    locale -a 2>/dev/null | grep -qix "$ctype\.utf-\{0,1\}8" || ctype=C
    if [ -n "${LC_ALL:-}" ]; then
        # LC_ALL would override LC_CTYPE: it gives each other category instead.
        for category in $(locale 2>/dev/null | sed -n 's/^\(LC_[A-Z]*\)=.*/\1/p'); do
            [ "$category" = LC_ALL ] || export "$category=$LC_ALL"
        done
        unset LC_ALL
    fi
    export LC_CTYPE=$ctype.UTF-8
}
ctype_in_utf8

# The Windows name of a Unix path: Wine's Z: drive is the Unix root.
windows_path()
{
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}

case $action in
new-prefix)
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$prefix-temp"
    mkdir -p "$(dirname "$prefix")"
    wineboot --init
    # The prefix's registry, not the environment, gives a program its TEMP.
    mkdir -p "$prefix-temp"
    for name in TEMP TMP; do
        wine reg add 'HKCU\Environment' /v "$name" /t REG_EXPAND_SZ /d "$(windows_path "$prefix-temp")" /f >/dev/null
    done
    ln -s /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
    # Whatever wineboot started (its services) ends before a suite begins.
    wineserver -w
    exit 0
    ;;
end)
    wineserver -k 2>/dev/null || true
    exit 0
    ;;
esac

[ $# -gt 0 ] || { echo "usage: $0 --prefix=<Wine prefix> --dlls=<folders> <program.exe> [args]" >&2; exit 2; }
[ -d "$prefix" ] || { echo "$0: no Wine prefix $prefix (wine.sh --new-prefix makes it)" >&2; exit 2; }
program=$1
shift

path=''
IFS=: read -r -a folders <<<"$dlls"
for folder in "${folders[@]}"; do
    path+="${path:+;}$(windows_path "$folder")"
done
export WINEPATH=$path

# Debian 12's fonts-liberation2 has a folder of its own; from Debian 13 on,
# fonts-liberation holds the same fonts (2.1), in its folder.
if [ -z "${QT_QPA_FONTDIR:-}" ]; then
    for QT_QPA_FONTDIR in /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation; do
        [ ! -e "$QT_QPA_FONTDIR/LiberationSans-Regular.ttf" ] || break
    done
fi
QT_QPA_FONTDIR=$(windows_path "$QT_QPA_FONTDIR")
export QT_QPA_FONTDIR
while IFS='=' read -r name _; do
    case $name in
    QT_*) export "WINE$name=${!name}" ;;
    esac
done < <(env)

log=''
imports=$(x86_64-w64-mingw32-objdump -p "$program" 2>/dev/null || true)
if grep -qi 'DLL Name: Qt6Test.dll' <<<"$imports" && ! printf '%s\n' "$@" | grep -qx -- '-o'; then
    log=$(mktemp "${TMPDIR:-/tmp}/qtest.XXXXXX.txt")
    trap 'rm -f "$log"' EXIT
    set -- "$@" -o "$(windows_path "$log"),txt"
fi
status=0
wine "$program" "$@" || status=$?
if [ -n "$log" ]; then
    # Qt Test writes CR LF on Windows.
    tr -d '\r' <"$log"
fi
exit "$status"
