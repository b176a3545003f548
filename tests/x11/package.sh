#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg into a staging root, checks
# what it installed, starts the installed program on a real X server, closes
# it, and removes the package again with dpkg.
#   package.sh <build folder>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
build=$(realpath "$1")

readonly APP_ID=org.example.HalvexCalculator
stage=$(mktemp -d)
trap 'cleanup; rm -rf "$stage"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$stage/out" >"$stage/cpack.log" 2>&1 ||
    { cat "$stage/cpack.log"; fail "cpack could not build the package"; }
deb=$(ls "$stage"/out/halvex-calculator_*.deb)
note "built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for package in fonts-liberation2 libqt6widgets6 libqt6gui6 libc6; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "the package does not depend on $package: $depends"
done
# Everything it depends on can be installed on this machine.
timeout 120 apt-get -s -q install --no-install-recommends "$deb" >"$stage/apt.log" 2>&1 &&
    grep -q '^Inst halvex-calculator ' "$stage/apt.log" ||
    { cat "$stage/apt.log"; fail "apt cannot install the package here"; }
note "depends on $depends"

# A root of its own with an empty package database: dpkg installs and removes
# there as on a real system, leaving the machine's own packages alone.
root="$stage/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends -i "$deb" >"$stage/dpkg.log" 2>&1 ||
    { cat "$stage/dpkg.log"; fail "dpkg could not install the package"; }

installed=(
    usr/bin/halvex-calculator
    "usr/share/applications/$APP_ID.desktop"
    "usr/share/metainfo/$APP_ID.metainfo.xml"
    usr/share/icons/hicolor/{16x16,24x24,32x32,48x48}/apps/halvex-calculator.png
)
for file in "${installed[@]}"; do
    [ -f "$root/$file" ] || fail "the package did not install /$file"
done
desktop="$root/usr/share/applications/$APP_ID.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$APP_ID.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo"
grep -qx 'Exec=halvex-calculator' "$desktop" && grep -qx 'Icon=halvex-calculator' "$desktop" ||
    fail "the desktop entry does not start the installed program with its icon"
note "installed the program, a valid desktop entry and metainfo, and four icons"

start_window_manager
start_program "$root/usr/bin/halvex-calculator"
note "the installed program shows its window"
press alt+F4
expect_clean_exit "Alt+F4"

dpkg --root="$root" -r halvex-calculator >"$stage/dpkg.log" 2>&1 ||
    { cat "$stage/dpkg.log"; fail "dpkg could not remove the package"; }
for file in "${installed[@]}"; do
    [ ! -e "$root/$file" ] || fail "removing the package left /$file"
done
note "dpkg removed every installed file"
