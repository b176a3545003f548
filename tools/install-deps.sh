#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# is not there yet. Safe to run again: it does nothing when all is installed.
#   tools/install-deps.sh             the Linux build and its tests (make test)
#   tools/install-deps.sh --windows   that and the Windows cross build: MinGW-w64,
#                                     Wine, and what tools/build-qt-windows.sh needs
set -euo pipefail

# Names without a version, so that one list serves Debian 12, 13 and testing:
# libclang-rt-dev is the sanitizer and fuzzer runtime of the default clang, and
# librsvg2-common the SVG loader through which appstreamcli compose reads the
# scalable icon (a recommendation only, which --no-install-recommends skips).
packages=(
    cmake g++ make ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
    fonts-liberation2
    xvfb xauth xdotool x11-utils openbox wmctrl xclip
    libxcb1-dev libsm-dev libice-dev weston qt6-wayland
    kwin-x11 kwin-wayland kwin-style-breeze mutter muffin cinnamon-settings-daemon
    dbus at-spi2-core python3 python3-gi gir1.2-atspi-2.0
    orca speech-dispatcher speech-dispatcher-espeak-ng
    clang libclang-rt-dev clang-format shellcheck
    libbenchmark-dev valgrind imagemagick
    locales
    desktop-file-utils appstream dpkg-dev file
    lintian man-db appstream-compose binutils gzip librsvg2-bin librsvg2-common
)
# muffin, Cinnamon's window manager, reads settings whose schemas only
# Cinnamon's settings daemon installs, and stops without them.
# KWin 6 (Debian 13 on) leaves its keys, Alt+F4 among them, to a daemon of
# their own that the session starts; KWin 5 (Debian 12) has D-Bus start its own.
# kscreen-doctor, which sets the display's scale, is in libkf5screen-bin on
# Debian 12, a Qt 5 program there, which reaches KWin through Qt 5's Wayland
# platform, and in libkscreen-bin from Debian 13 on; the program runs in
# KWin's Wayland session (kwin-wayland) at the scales it sets.
# shellcheck source=/dev/null
. /etc/os-release
if [ "${VERSION_ID:-}" != 12 ]; then
    packages+=(kglobalacceld libkscreen-bin)
else
    packages+=(libkf5screen-bin qtwayland5)
fi
# mutter 50 (Debian testing) has no nested mode: the test of its title bar's
# minimise shows its headless output in the viewer of mutter's development
# kit, which reads the picture and hands on the keys through PipeWire, whose
# links WirePlumber makes.
case ${VERSION_ID:-} in
12 | 13) ;;
*) packages+=(mutter-dev-bin pipewire wireplumber) ;;
esac

# The Windows build (make windows, make test-windows): the MinGW-w64 compiler
# with POSIX threads (std::thread and the mutexes Qt's tests use), Wine to run
# the suites and the program, dpkg-dev for apt-get source, and the host's Qt
# tools above, which the cross-built Qt uses as its moc, rcc and uic; Wine's
# own fonts (MS Sans Serif, the window's font), which Wine only recommends;
# NSIS for the installer.
if [ "${1:-}" = --windows ]; then
    packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine xz-utils
        nsis)
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--windows]" >&2
    exit 2
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    # Through env: sudo would drop an exported variable, and debconf would ask.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number tests run under a decimal-comma locale (from the locales package).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "Generating the locale de_DE.UTF-8"
    "${sudo[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
