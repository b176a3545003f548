#!/usr/bin/env bash
# Builds the Debian package and tries it as a distribution packager and a
# software centre would: lintian at --pedantic, the hardening of the binary,
# installation with dpkg into a staging root, the manual page, the AppStream
# catalogue that appstreamcli composes from the installed tree, and one identity
# for the desktop entry, the metainfo, the icon and the real window on X11 and
# on Wayland. Then it removes the package again with dpkg. With
# HALVEX_FOREIGN_DEB naming a package built on another Debian release, it
# checks that apt would take that one here and that it installs and starts.
#   package.sh <build folder>
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
run_under_xvfb "$@"
build=$(realpath "$1")

stage=$(mktemp -d)
weston_pid=''
wayland_app_pid=''
stop_wayland()
{
    local pid
    for pid in "$wayland_app_pid" "$weston_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    wayland_app_pid='' weston_pid=''
}
trap 'stop_wayland; cleanup; rm -rf "$stage"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$stage/out" >"$stage/cpack.log" 2>&1 ||
    { cat "$stage/cpack.log"; fail "cpack could not build the package"; }
deb=$(ls "$stage"/out/halvex-calculator_*.deb)
version=$(dpkg-deb -f "$deb" Version)
note "built $(basename "$deb")"

# Every tag lintian knows fails the test, down to the pedantic ones; a tag that
# cannot be helped belongs in the package's lintian overrides, with its reason.
lintian --pedantic --fail-on error,warning,info,pedantic "$deb" >"$stage/lintian.log" 2>&1 ||
    { cat "$stage/lintian.log"; fail "lintian finds fault with the package"; }
grep -E '^[EWIPX]: ' "$stage/lintian.log" && fail "lintian reports tags"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the package is not in section utils"
note "lintian --pedantic passes"

depends=$(dpkg-deb -f "$deb" Depends)
for package in fonts-liberation2 libqt6widgets6 libqt6gui6 libc6; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "the package does not depend on $package: $depends"
done
# Everything it depends on can be installed on this machine.
{ timeout 120 apt-get -s -q install --no-install-recommends "$deb" >"$stage/apt.log" 2>&1 &&
    grep -q '^Inst halvex-calculator ' "$stage/apt.log"; } ||
    { cat "$stage/apt.log"; fail "apt cannot install the package here"; }
note "depends on $depends"

# A root of its own with an empty package database: dpkg installs and removes
# there as on a real system, leaving the machine's own packages alone. It needs
# no superuser there, so a user's make test runs it too; it does need ldconfig
# and start-stop-daemon from /usr/sbin, which a user's PATH leaves out.
staged_dpkg() { PATH="$PATH:/usr/sbin:/sbin" dpkg --force-not-root "$@"; }
root="$stage/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
staged_dpkg --root="$root" --force-depends -i "$deb" >"$stage/dpkg.log" 2>&1 ||
    { cat "$stage/dpkg.log"; fail "dpkg could not install the package"; }

# The id is read from the installed metainfo; everything else must agree with it.
metainfo_files=("$root"/usr/share/metainfo/*.metainfo.xml)
{ [ ${#metainfo_files[@]} -eq 1 ] && [ -f "${metainfo_files[0]}" ]; } ||
    fail "the package has no single metainfo file"
metainfo=${metainfo_files[0]}
app_id=$(sed -n 's|^ *<id>\(.*\)</id> *$|\1|p' "$metainfo")
[ -n "$app_id" ] || fail "the metainfo names no id"

doc=usr/share/doc/halvex-calculator
installed=(
    usr/bin/halvex-calculator
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/"apps/$app_id.png"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    usr/share/man/man1/halvex-calculator.1.gz
    "$doc/copyright"
    "$doc/changelog.gz"
)
for file in "${installed[@]}"; do
    [ -f "$root/$file" ] || fail "the package did not install /$file"
done
note "installed the program, desktop entry, metainfo, icons, manual page, copyright and changelog"

# Hardened as Debian builds its packages.
program="$root/usr/bin/halvex-calculator"
elf_header=$(readelf -hW "$program") elf_dynamic=$(readelf -dW "$program")
elf_segments=$(readelf -lW "$program") elf_symbols=$(readelf --dyn-syms -W "$program")
{ grep -q 'Type: *DYN' <<<"$elf_header" && grep -q 'Flags:.* PIE' <<<"$elf_dynamic"; } ||
    fail "the program is not a position-independent executable"
grep -q GNU_RELRO <<<"$elf_segments" || fail "the program has no read-only relocations (relro)"
grep -q BIND_NOW <<<"$elf_dynamic" || fail "the program does not bind its symbols at start (bind-now)"
grep -q ' __stack_chk_fail@' <<<"$elf_symbols" || fail "the program has no stack protector"
main_compile=$(grep '"command".*/ui/main\.cpp' "$build/compile_commands.json") ||
    fail "no compile command for ui/main.cpp"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
    grep -q -- "$flag" <<<"$main_compile" || fail "the program is compiled without $flag"
done
note "the program is PIE, relro, bind-now, with stack protector and fortified functions"

# The licence, machine-readable, and the changelog of this version.
copyright="$root/$doc/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"
{ grep -qx 'License: Expat' "$copyright" &&
    grep -qx 'Copyright: 2026 the Halvex Calculator developers' "$copyright"; } ||
    fail "the copyright file does not give the MIT (Expat) licence of the Halvex Calculator developers"
[ "$(zcat "$root/$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)" = "$version" ] ||
    fail "the changelog's latest entry is not version $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
note "copyright in DEP-5 form, changelog and metainfo of version $version"

# The manual page renders without a warning.
manual="$root/usr/share/man/man1/halvex-calculator.1.gz"
warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null) || fail "man cannot render the manual page"
[ -z "$warnings" ] || fail "man warns about the manual page: $warnings"
page=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES; do
    grep -qx "$heading" <<<"$page" || fail "the manual page has no $heading section"
done
zcat "$manual" | grep -q "^\.TH .* \"Halvex Calculator $version\"" || fail "the manual page is not of version $version"
note "the manual page renders cleanly"

desktop="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"

# AppStream's one pedantic hint, kept on purpose: it asks for a lower-case id,
# while desktop entries and D-Bus names write the last part in CamelCase.
accepted_hints=(cid-contains-uppercase-letter)
# AppStream 1.0 replaced developer_name by the developer element, which
# appstreamcli before 1.0 (Debian 12's 0.16) does not know yet.
appstream_version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
if dpkg --compare-versions "$appstream_version" lt 1.0; then
    accepted_hints+=('unknown-tag developer')
fi
accepted_tags=("${accepted_hints[@]%% *}")
appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$stage/validate.log" 2>&1 ||
    { cat "$stage/validate.log"; fail "appstreamcli rejects the metainfo"; }
if grep -E '^[EWIP]: ' "$stage/validate.log" | grep -Ev ": ($(IFS='|'; echo "${accepted_hints[*]}")( |$)"; then
    fail "appstreamcli validate --pedantic has hints on the metainfo"
fi

# A software centre lists what appstreamcli composes from the installed tree.
appstreamcli compose --no-net --no-color --origin=halvex-calculator --result-root="$stage/catalogue" \
    --hints-dir="$stage/hints" "$root" >"$stage/compose.log" 2>&1 ||
    { cat "$stage/compose.log"; fail "appstreamcli compose fails on the installed tree"; }
hints=$(sed -n '/^- Unit:/,$p' "$stage/hints/halvex-calculator.hints.yaml" | sed -n 's/^ *- tag: //p' |
    grep -vxE "asv-($(IFS='|'; echo "${accepted_tags[*]}"))" || true)
[ -z "$hints" ] || fail "appstreamcli compose gives hints: $hints"
catalogue=$(zcat "$stage"/catalogue/usr/share/swcatalog/xml/halvex-calculator.xml.gz)
grep -q "<id>$app_id</id>" <<<"$catalogue" || fail "the composed catalogue has no entry $app_id"
# appstream-compose stores PNG up to version 1.0 and JPEG XL from 1.2 on.
for size in 64 128; do
    icon=$(grep -o "<icon type=\"cached\" width=\"$size\" height=\"$size\">$app_id\.\(png\|jxl\)</icon>" \
        <<<"$catalogue" | sed 's/<[^>]*>//g') || fail "the catalogue entry has no cached icon of $size px"
    [ -f "$stage/catalogue/usr/share/swcatalog/icons/halvex-calculator/${size}x$size/$icon" ] ||
        fail "compose did not store the $size px icon $icon"
done
note "appstreamcli validates the metainfo and composes a catalogue entry with 64 and 128 px icons"

# One identity: the desktop entry's id, its icon and the metainfo's launchable
# are the metainfo id, and the window the installed program shows carries it:
# as WM_CLASS on X11 (StartupWMClass) and as the app id on Wayland.
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
grep -qx 'Exec=halvex-calculator' "$desktop" || fail "the desktop entry does not start the installed program"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wm_class" ] || fail "the desktop entry has no StartupWMClass"

start_window_manager
start_program "$program"
note "the installed program shows its window"
window_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
[ "$window_class" = "$wm_class" ] ||
    fail "the window's WM_CLASS is \"$window_class\", the desktop entry's StartupWMClass \"$wm_class\""
press alt+F4
expect_clean_exit "Alt+F4"

# A package built on another Debian release (CI hands in the one it built on
# the older): apt must take it here, and the program must start against this
# release's Qt.
if [ -n "${HALVEX_FOREIGN_DEB:-}" ]; then
    foreign=$HALVEX_FOREIGN_DEB
    { timeout 120 apt-get -s -q install --no-install-recommends "$foreign" >"$stage/apt.log" 2>&1 &&
        grep -q '^Inst halvex-calculator ' "$stage/apt.log"; } ||
        { cat "$stage/apt.log"; fail "apt cannot install $(basename "$foreign") here"; }
    foreign_root="$stage/foreign-root"
    mkdir -p "$foreign_root/var/lib/dpkg/info" "$foreign_root/var/lib/dpkg/updates"
    touch "$foreign_root/var/lib/dpkg/status"
    staged_dpkg --root="$foreign_root" --force-depends -i "$foreign" >"$stage/dpkg.log" 2>&1 ||
        { cat "$stage/dpkg.log"; fail "dpkg could not install $(basename "$foreign")"; }
    start_program "$foreign_root/usr/bin/halvex-calculator"
    press alt+F4
    expect_clean_exit "Alt+F4"
    note "$(basename "$foreign"), built elsewhere, installs and runs here"
fi

# Weston logs every request its clients make, the app id among them; what it
# prints goes to the same log, appended as its log is.
export XDG_RUNTIME_DIR="$stage/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=wayland-package --idle-time=0 \
    --logger-scopes=proto --log="$stage/weston.log" >>"$stage/weston.log" 2>&1 &
weston_pid=$!
wait_for_start "$weston_pid" weston "$stage/weston.log" test -S "$XDG_RUNTIME_DIR/wayland-package"
mkdir "$stage/wayland-work"
(cd "$stage/wayland-work" &&
    exec env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-package "$program") \
    >/dev/null 2>&1 &
wayland_app_pid=$!
app_id_request() { grep -o 'xdg_toplevel@[0-9]*\.set_app_id("[^"]*")' "$stage/weston.log"; }
wait_for 15 app_id_request || fail "the program set no Wayland app id in 15 s"
wayland_ids=$(app_id_request | sed 's/.*set_app_id("\(.*\)")/\1/' | sort -u)
[ "$wayland_ids" = "$app_id" ] || fail "the Wayland app id is \"$wayland_ids\", the metainfo id $app_id"
stop_wayland
note "desktop id, icon, metainfo id and Wayland app id are $app_id; WM_CLASS is $wm_class"

staged_dpkg --root="$root" -r halvex-calculator >"$stage/dpkg.log" 2>&1 ||
    { cat "$stage/dpkg.log"; fail "dpkg could not remove the package"; }
for file in "${installed[@]}"; do
    [ ! -e "$root/$file" ] || fail "removing the package left /$file"
done
note "dpkg removed every installed file"
