#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own source package of the Qt that
# this Debian has (qt6-base), cross-compiled with MinGW-w64, and prints where
# it is installed. Debian has no Qt built for MinGW; this one serves the
# Windows build (make windows, make test-windows).
#   tools/build-qt-windows.sh            build it when missing, then print its folder
#   tools/build-qt-windows.sh --prefix   print its folder only, built or not
#
# The folder is $HALVEX_QT_WINDOWS_CACHE/<Qt version>-<key> (the cache is
# /var/cache/halvex-qt-windows, or ~/.cache/halvex-qt-windows where that cannot
# be written); the key covers this script, the toolchain file, the compiler's
# version and Debian's source version, so a change to any of them builds anew.
# It is built in a folder of its own beside it and moved into place only when
# complete: an interrupted build never leaves half a Qt, and a second run waits
# for the first and then takes its Qt. Only Core, Gui, Widgets and Test are
# built, Release and shared, without OpenGL, with the windows and offscreen
# platforms, the windowsvista style and the ico image format; FreeType,
# HarfBuzz, PCRE2, zlib and libpng are the copies in Qt's source. JOBS
# (default: one per core, at most 8) sets the build's jobs.
#
# The source comes through apt-get source with a private apt configuration, a
# deb-src line for each mirror and suite of this machine's apt sources and lists
# and a cache of its own: the machine's apt configuration is not touched.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../cmake/mingw-w64-x86_64.cmake
compiler=x86_64-w64-mingw32-g++-posix

say() { echo "build-qt-windows: $*" >&2; }
fail() { say "$*"; exit 1; }

mode=build
case ${1:-} in
'') ;;
--prefix) mode=prefix ;;
*) echo "usage: $0 [--prefix]" >&2; exit 2 ;;
esac

source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null) ||
    fail "qt6-base-dev is not installed: run tools/install-deps.sh --windows"
# 6.4.2+dfsg-10 -> 6.4.2: the host's moc, rcc and uic must be of the same Qt.
qt_version=${source_version#*:}
qt_version=${qt_version%%[+~-]*}
command -v "$compiler" >/dev/null ||
    fail "$compiler is missing: run tools/install-deps.sh --windows"
key=$({ cat "$0" "$toolchain"; "$compiler" --version; echo "$source_version"; } |
    sha256sum | cut -c1-12)

if [ -n "${HALVEX_QT_WINDOWS_CACHE:-}" ]; then
    cache=$HALVEX_QT_WINDOWS_CACHE
elif mkdir -p /var/cache/halvex-qt-windows 2>/dev/null && [ -w /var/cache/halvex-qt-windows ]; then
    cache=/var/cache/halvex-qt-windows
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/halvex-qt-windows
fi
prefix=$cache/$qt_version-$key

if [ $mode = prefix ] || [ -e "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# One build of a key at a time; a run that waited finds the Qt made meanwhile.
exec 9>"$cache/.$qt_version-$key.lock"
flock 9
if [ -e "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi
# Left by a run that was killed outright (the lock shows none is running).
rm -rf "$cache/.$qt_version-$key.work."*

work=$(mktemp -d "$cache/.$qt_version-$key.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
say "building Qt $qt_version for Windows into $prefix (in $work)"

# The private apt configuration: deb-src lines for what the machine's apt knows.
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
# shellcheck disable=SC2016 # apt expands $(REPO_URI), not the shell
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    sort -u | awk '{ print "deb-src", $1, $2, $3 }' >"$work/apt/sources.list"
[ -s "$work/apt/sources.list" ] || fail "this machine's apt has no package lists (run apt-get update)"
apt_options=(
    -o Dir::Etc::sourcelist="$work/apt/sources.list"
    -o Dir::Etc::sourceparts="$work/apt/sources.list.d"
    -o Dir::State::Lists="$work/apt/lists"
    -o Dir::Cache="$work/apt/cache"
    -o Debug::NoLocking=true
)
# apt's download user could not enter this private folder.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update >&2
(cd "$work" && apt-get "${apt_options[@]}" -qq source "qt6-base=$source_version") >&2 ||
    fail "no source of qt6-base $source_version in this machine's apt sources"
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')

# Pitfalls of Debian's source: its tarball lacks src/3rdparty/wintab (so no
# tablet events), and its cross-compiling patch would build androiddeployqt.
# Direct2D stays on: without it qwindows.dll does not link in Qt 6.4, nor does
# Gui compile in 6.8. To save build time, OpenGL, which the program never
# uses, is off, and from Qt 6.5 on, which has them, Qt is a unity build.
configure_options=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_androiddeployqt=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DINPUT_opengl=no
    -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF -DFEATURE_ico=ON
    -DFEATURE_style_windowsvista=ON
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF
    -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF
)
if dpkg --compare-versions "$qt_version" ge 6.5; then
    configure_options+=(-DQT_UNITY_BUILD=ON)
fi
jobs=${JOBS:-$(n=$(nproc); echo $((n < 8 ? n : 8)))}
log=$work/build.log
failed_log=${TMPDIR:-/tmp}/build-qt-windows-$qt_version-$key.log
# Each step's wall and CPU seconds go to build-times.txt beside the Qt.
timed() {
    local TIMEFORMAT="$1: %R s wall, %U s user, %S s system"
    shift
    { time "$@" >>"$log" 2>&1; } 2>>"$work/times.txt" ||
        { tail -n 40 "$log" >&2; cp "$log" "$failed_log"; fail "$* failed: see $failed_log"; }
}
say "configuring (log: $log)"
timed configure cmake -S "$src" -B "$work/build" "${configure_options[@]}"
say "building with $jobs jobs"
timed build cmake --build "$work/build" --parallel "$jobs"
timed install env DESTDIR="$work/stage" cmake --install "$work/build" --strip

# What the zip of the program must carry for Qt (LGPL): the licences, and where
# the source comes from.
staged=$work/stage$prefix
mkdir -p "$staged/licenses"
cp "$src/debian/copyright" "$staged/licenses/debian-copyright.txt"
find "$src" -maxdepth 2 \( -path "$src/LICENSE*" -o -path "$src/LICENSES/*" \) -type f \
    -exec cp -t "$staged/licenses" {} +
cat >"$staged/licenses/SOURCE.txt" <<SOURCE
Qt $qt_version (Core, Gui, Widgets and their plugins), built unchanged from
Debian's source package qt6-base, version $source_version, which any Debian
mirror serves: apt-get source qt6-base=$source_version
It was cross-compiled for Windows with MinGW-w64 ($("$compiler" --version | head -n 1))
with the configuration of tools/build-qt-windows.sh in the Halvex Calculator's
source. Qt is licensed under the GNU Lesser General Public License version 3
(LICENSE.LGPL3 or LICENSES/LGPL-3.0-only.txt); the libraries it carries
(FreeType, HarfBuzz, PCRE2, zlib, libpng and others) under the licences that
debian-copyright.txt gives.
SOURCE
cp "$work/times.txt" "$staged/build-times.txt"

# Another run may have finished the same Qt meanwhile: keep that one.
mv -T "$staged" "$prefix" 2>/dev/null || [ -e "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] ||
    fail "could not move the Qt into $prefix"
say "done: $(tr '\n' ' ' <"$prefix/build-times.txt")"
echo "$prefix"
