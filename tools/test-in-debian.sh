#!/usr/bin/env bash
# Runs the README's test command, tools/install-deps.sh && make test, as a new
# user would on a fresh Debian root of the given release, made with debootstrap:
#   tools/test-in-debian.sh [--windows] <release> [a .deb built elsewhere]
# e.g. trixie or forky. The root is a fresh copy of a minimal base cached in
# $HALVEX_ROOT_CACHE (/var/cache/halvex-roots), which is made when missing; every
# package of tools/install-deps.sh is installed afresh in each run, so a missing
# install step fails. The source is the committed tree (git archive HEAD), not
# the build folders of this checkout. A .deb given is handed to the package test,
# which installs it there too. JOBS, when set, passes on to make (on a shared
# machine, fewer jobs than cores). Needs root, debootstrap and git.
#
# --windows: the same root then runs tools/install-deps.sh --windows && make
# test-windows (installed with the rest, in one step), building the Qt for
# Windows of that release when missing in this machine's cache of them
# ($HALVEX_QT_WINDOWS_CACHE, /var/cache/halvex-qt-windows), which the root
# shares; the zip and the installer it tested are left in build/<release>/ of
# this checkout.
set -euo pipefail

windows=false
if [ "${1:-}" = --windows ]; then
    windows=true
    shift
fi
release=${1:?usage: test-in-debian.sh [--windows] <release> [.deb built elsewhere]}
foreign_deb=${2:-}
cache=${HALVEX_ROOT_CACHE:-/var/cache/halvex-roots}
qt_windows_cache=${HALVEX_QT_WINDOWS_CACHE:-/var/cache/halvex-qt-windows}
here=$(cd "$(dirname "$0")/.." && pwd)

# Each line says how long the run has taken so far.
say() { echo "test-in-debian $release, ${SECONDS} s: $*"; }
fail() { say "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mounts)"

# The mirror this machine's apt already uses for its own release, so that the
# roots come from wherever the host's packages come from.
host_mirror()
{
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    # shellcheck disable=SC2016 # apt expands $(REPO_URI), not the shell
    apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v release="$codename" '$2 == release { sub("/$", "", $1); print $1; exit }'
}
mirror=${HALVEX_DEBIAN_MIRROR:-$(host_mirror)}
[ -n "$mirror" ] || fail "no Debian mirror in this machine's apt sources (set HALVEX_DEBIAN_MIRROR)"
[ -z "$foreign_deb" ] || [ -f "$foreign_deb" ] || fail "no package $foreign_deb"

# Made once into a folder of its own and moved into place when complete, so an
# interrupted debootstrap never leaves a half base in the cache.
make_base()
{
    local base=$1 script=()
    # Debian 12's debootstrap knows no release after trixie: the sid script
    # serves every later one.
    [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
    command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
    mkdir -p "$cache"
    local partial
    partial=$(mktemp -d "$cache/.$release-base.XXXXXX")
    # mktemp makes its folder 0700 and debootstrap keeps that mode for the
    # root's /, which would shut every user but root out of /usr and /lib.
    chmod 0755 "$partial"
    say "making the minimal base $base"
    debootstrap --variant=minbase "$release" "$partial" "$mirror" "${script[@]}" >"$partial.log" 2>&1 ||
        { tail -n 20 "$partial.log" >&2; rm -rf "$partial" "$partial.log"; fail "debootstrap failed"; }
    rm -f "$partial.log"
    # Another run may have finished the same base meanwhile: keep that one.
    mv -T "$partial" "$base" 2>/dev/null || rm -rf "$partial"
}

# What every user of a real system may read and enter; a root that breaks this
# fails here, before anything runs in it as a user other than root.
check_modes()
{
    local path mode
    for path in / /usr /usr/bin /usr/lib /etc /var; do
        mode=$(stat -L -c '%a' "$root$path")
        [ $((8#$mode & 8#005)) -eq 5 ] || fail "$path in the root has mode $mode, which other users cannot enter"
    done
    mode=$(stat -c '%a' "$root/tmp")
    [ "$mode" = 1777 ] || fail "/tmp in the root has mode $mode, not 1777"
}

base="$cache/$release-base"
[ -d "$base" ] || make_base "$base"

work=$(mktemp -d /var/tmp/halvex-"$release".XXXXXX)
root="$work/root"
mounted=()

# The processes left in the root, then its mounts, innermost first; the root
# itself is removed only once nothing of the host is mounted inside it.
cleanup()
{
    local status=$? pid mount_point i
    for pid in /proc/[0-9]*; do
        if [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ]; then
            kill -KILL "${pid#/proc/}" 2>/dev/null || true # it may have ended meanwhile
        fi
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        mount_point=${mounted[i]}
        umount "$mount_point" 2>/dev/null || umount -l "$mount_point" ||
            say "could not unmount $mount_point" >&2
    done
    if grep -q " $root/" /proc/mounts; then
        say "left $work in place: something is still mounted inside it" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

say "copying the base into $root"
cp -a "$base" "$root"
# A base cached by an older run may carry mktemp's 0700.
chmod 0755 "$root"
check_modes
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Services that packages start when installed stay off in a chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
case $release in
    bookworm | trixie | oldstable | stable) ;;
    # Testing's and unstable's indexes are signed for days only, and a mirror's
    # may be found past its Valid-Until date.
    *) echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99halvex-valid-until" ;;
esac

bind()
{
    local target="$root$2"
    mkdir -p "$target"
    mount "${@:3}" "$1" "$target"
    mounted+=("$target")
}
bind proc /proc -t proc
bind sysfs /sys -t sysfs
bind /dev /dev --bind
# What is mounted below the root's /dev must never show in the host's.
mount --make-private "$root/dev"
bind /dev/pts /dev/pts --bind
bind shm /dev/shm -t tmpfs -o mode=1777
if $windows; then
    mkdir -p "$qt_windows_cache"
    bind "$qt_windows_cache" /var/cache/halvex-qt-windows --bind
fi

source_dir=/root/halvex-calculator
mkdir -p "$root$source_dir"
git -C "$here" archive --format=tar HEAD | tar -x -C "$root$source_dir"
say "source: $(git -C "$here" log -1 --format='%h %s')"

environment=(env -i HOME=/root TERM=dumb LANG=C.UTF-8
             PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
# The caller's share of the machine's cores, where it sets one.
[ -z "${JOBS:-}" ] || environment+=("JOBS=$JOBS")
if [ -n "$foreign_deb" ]; then
    mkdir -p "$root/root/foreign"
    cp "$foreign_deb" "$root/root/foreign/"
    environment+=("HALVEX_FOREIGN_DEB=/root/foreign/$(basename "$foreign_deb")")
fi

install=(tools/install-deps.sh)
! $windows || install+=(--windows)
say "installing the packages of ${install[*]}"
chroot "$root" "${environment[@]}" bash -c "cd $source_dir && ${install[*]}" ||
    fail "${install[*]} failed"
# Its Qt for Windows comes from the mirror's source: fetched, and built when missing,
# while the root still has the network.
if $windows; then
    say "Qt for Windows: taken from the cache, or built"
    qt=$(chroot "$root" "${environment[@]}" bash -c "cd $source_dir && tools/build-qt-windows.sh") ||
        fail "tools/build-qt-windows.sh failed"
    say "Qt for Windows: $qt"
fi
# Then the README's commands themselves, with a network of their own: X servers
# and D-Bus listen on abstract sockets, which a chroot shares with the host and
# its other test runs. They must find everything installed already.
in_root()
{
    say "running $1"
    unshare --net chroot "$root" "${environment[@]}" bash -c "cd $source_dir && $1" || fail "$1 failed"
    say "$1 passed"
}
in_root "tools/install-deps.sh && make test"
if $windows; then
    in_root "tools/install-deps.sh --windows && make test-windows"
    mkdir -p "$here/build/$release"
    cp "$root$source_dir"/build/halvex-calculator-*-windows-x64{.zip,-setup.exe} "$here/build/$release/"
    say "what it tested: $(cd "$here" && echo build/"$release"/halvex-calculator-*-windows-x64*)"
fi
