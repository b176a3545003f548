# shellcheck shell=bash
# Helpers for driving the real program on a real X server: sourced by the
# scripts in this folder, which run themselves under xvfb-run with a window
# manager, so that closing a window works as it does on a desktop.
# Every wait is bounded; a failure names what went wrong and ends the script.

readonly CAPTION="Zelvorn's Halvex Calculator v1.1"

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

note()
{
    echo "-- $*"
}

# Re-runs the calling script under an X server of its own, unless it already
# has one: xvfb-run on the first free display of the 100 from
# HALVEX_FIRST_DISPLAY (99 unless set) up, the next one when another X server
# takes that display first. Xvfb's output is printed when none started.
# -noreset: an X server resets when its last client leaves, and drops every
# connection still being made; so an xprop that asks whether the window
# manager is up, or anything else that comes and goes first, could cut off
# the window manager's own connection while it starts.
run_under_xvfb()
{
    export QT_QPA_PLATFORM=xcb
    if [ -n "${HALVEX_XVFB:-}" ]; then
        : >"$HALVEX_XVFB.ran"
        return
    fi
    local first=${HALVEX_FIRST_DISPLAY:-99} display log status
    log=$(mktemp)
    for ((display = first; display < first + 100; display++)); do
        display_free "$display" || continue
        status=0
        HALVEX_XVFB=$log xvfb-run -n "$display" -e "$log" -s "-screen 0 1280x1024x24 -noreset" \
            "$0" "$@" || status=$?
        if [ -e "$log.ran" ]; then
            rm -f "$log" "$log.ran"
            exit "$status"
        fi
        note "Xvfb did not start on :$display, which another X server took meanwhile"
    done
    print_output Xvfb "$log"
    rm -f "$log"
    fail "no Xvfb started on a free display from :$first to :$((first + 99))"
}

# No X server holds the display $1: no lock file, no socket in /tmp/.X11-unix,
# and no abstract socket, which a server in another root of this machine
# (another /tmp, whose lock xvfb-run -a cannot see) shares with this one.
display_free()
{
    [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ] &&
        ! grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for()
{
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# How long a window manager, a compositor or a daemon of a private session may
# take to start. They take seconds on an idle machine; on two cores that
# other builds keep busy, KWin has taken more than 20.
readonly START_SECONDS=90

# Waits until the command in the arguments after the first three succeeds,
# for the process $1 called $2, whose output goes to the file $3. When the
# process ends first, or START_SECONDS pass, prints that output and fails.
wait_for_start()
{
    local pid=$1 name=$2 log=$3
    shift 3
    local deadline=$((SECONDS + START_SECONDS))
    until "$@" >/dev/null 2>&1; do
        if not_running "$pid"; then
            print_start_output "$name" "$log"
            fail "$name ended before it started"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            print_start_output "$name" "$log"
            fail "$name did not start in $START_SECONDS s"
        fi
        sleep 0.1
    done
}

print_output()
{
    echo "-- the output of $1 ($2):" >&2
    cat "$2" >&2
}

# What the X server said too: a client that cannot reach it fails to start.
print_start_output()
{
    print_output "$1" "$2"
    if [ -n "${HALVEX_XVFB:-}" ] && [ -f "$HALVEX_XVFB" ]; then
        print_output Xvfb "$HALVEX_XVFB"
    fi
}

wm_pid=''
wm_bus_pid=''
session_pids=() # the daemons that start_in_session started
wm_home=''
wm_log=''
app_pid=''
work_dir=''
window='' # the main window, once start_program has found it

not_running()
{
    ! kill -0 "$1" 2>/dev/null
}

cleanup()
{
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
    fi
    local pid
    for pid in "$wm_pid" "${session_pids[@]}" "$wm_bus_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    # A window manager may still write its session files while it ends (KWin
    # 6 does): the folders go once it has.
    for pid in "$wm_pid" "${session_pids[@]}" "$wm_bus_pid"; do
        if [ -n "$pid" ]; then
            wait_for 10 not_running "$pid" || kill -KILL "$pid" 2>/dev/null || true
        fi
    done
    if [ -n "$work_dir" ]; then
        rm -rf "$work_dir"
    fi
    if [ -n "$wm_home" ]; then
        rm -rf "$wm_home"
    fi
    if [ -n "$wm_log" ]; then
        rm -f "$wm_log"
    fi
}
trap cleanup EXIT

wm_running()
{
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

# The name that the running window manager gives itself (_NET_WM_NAME).
wm_name()
{
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK | grep -o '0x[0-9a-f]*') &&
        xprop -id "$check" _NET_WM_NAME | sed -n 's/.* = "\(.*\)"$/\1/p'
}

# The window manager that start_window_manager starts: openbox, or kwin for
# KDE's KWin on X11.
window_manager=openbox

# Its output goes to the file `wm_log`, which a failed start prints.
start_window_manager()
{
    local name=$window_manager
    wm_log=$(mktemp)
    case $name in
    openbox) openbox --sm-disable >"$wm_log" 2>&1 & ;;
    kwin) start_kwin ;;
    *) fail "no window manager called $name" ;;
    esac
    wm_pid=$!
    wait_for_start "$wm_pid" "$name" "$wm_log" wm_running
    note "window manager: $(wm_name)"
}

# A private session for a desktop's programs: runtime and configuration
# folders of their own and a D-Bus session bus, which KWin and mutter need; all
# gone when the script ends. Sets `session_env`, the environment for env.
session_env=()
start_private_session()
{
    wm_home=$(mktemp -d)
    mkdir -m 700 "$wm_home/runtime"
    dbus-daemon --session --nofork --address="unix:path=$wm_home/bus" >"$wm_home/dbus.log" 2>&1 &
    wm_bus_pid=$!
    wait_for_start "$wm_bus_pid" "the D-Bus session bus" "$wm_home/dbus.log" test -S "$wm_home/bus"
    session_env=(DBUS_SESSION_BUS_ADDRESS="unix:path=$wm_home/bus"
        XDG_RUNTIME_DIR="$wm_home/runtime" XDG_CONFIG_HOME="$wm_home/config"
        XDG_CACHE_HOME="$wm_home/cache" XDG_DATA_HOME="$wm_home/data")
}

# KWin as a Plasma session runs it, compositing included, but with an empty
# configuration of its own (its default Breeze frames and focus rules) in a
# private session.
start_kwin()
{
    start_private_session
    start_global_shortcuts
    env "${session_env[@]}" kwin_x11 >"$wm_log" 2>&1 &
}

# Starts the daemon in the arguments after the first in the private session,
# its output in the file "$wm_home/$1.log", and sets `started_pid`; cleanup
# ends it.
started_pid=''
start_in_session()
{
    local name=$1
    shift
    env "${session_env[@]}" "$@" >"$wm_home/$name.log" 2>&1 &
    started_pid=$!
    session_pids+=("$started_pid")
}

# KWin's own keys, Alt+F4 among them, are global shortcuts. KWin 5 has D-Bus
# start their daemon; KWin 6's (kglobalacceld) is started by the session, as
# Plasma's does, before KWin.
start_global_shortcuts()
{
    local daemon
    for daemon in /usr/lib/*/libexec/kglobalacceld; do
        [ -x "$daemon" ] || continue
        start_in_session kglobalacceld "$daemon"
        wait_for_start "$started_pid" "the global shortcuts daemon" "$wm_home/kglobalacceld.log" \
            session_has_name org.kde.kglobalaccel
    done
}

# Prints a kwin_wayland command that runs here: KWin 5 (Debian 12) carries the
# file capability cap_sys_resource, and exec refuses such a file where the
# bounding set lacks it, as in a container; a copy without the capability, in
# the folder $1, runs, as KWin does when it may not raise limits.
runnable_kwin_wayland()
{
    if kwin_wayland --version >/dev/null 2>&1; then
        echo kwin_wayland
        return
    fi
    cp "$(command -v kwin_wayland)" "$1/kwin_wayland"
    "$1/kwin_wayland" --version >/dev/null 2>&1 || return 1
    echo "$1/kwin_wayland"
}

session_has_name()
{
    env "${session_env[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListNames | grep -q "\"$1\""
}

# Starts the program given as $1, with the arguments that follow, in a fresh
# temporary working directory and sets `window` to its main window, found by
# the caption.
start_program()
{
    [ -z "$work_dir" ] || rm -rf "$work_dir"
    work_dir=$(mktemp -d)
    (cd "$work_dir" && exec "$@") &
    app_pid=$!
    # Under Wine, on two busy cores, the start takes many seconds.
    wait_for "$START_SECONDS" window_or_end ||
        fail "no window captioned \"$CAPTION\" appeared in $START_SECONDS s"
    if program_ended; then
        local status=0
        wait "$app_pid" || status=$?
        app_pid=''
        fail "the program ended with exit code $status before it showed its window"
    fi
    window=$(find_window "^$CAPTION\$")
    wait_for 20 is_active "$window" || fail "the main window did not get the focus in 20 s"
}

# The ids of the visible windows whose caption matches the pattern.
find_window()
{
    xdotool search --onlyvisible --name "$1" | grep .
}

window_or_end()
{
    find_window "^$CAPTION\$" || program_ended
}

is_active()
{
    [ "$(xdotool getactivewindow)" = "$1" ]
}

program_ended()
{
    ! kill -0 "$app_pid" 2>/dev/null
}

# A menu is open: the program shows a window beside its main window.
menu_open()
{
    [ "$(xdotool search --onlyvisible --pid "$app_pid" | wc -l)" -ge 2 ]
}

menu_shut()
{
    ! menu_open
}

# Waits up to 10 seconds for the program to end and checks that it exited 0.
expect_clean_exit()
{
    local how=$1
    wait_for 10 program_ended || fail "the program still runs 10 s after $how"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=''
    [ "$status" -eq 0 ] || fail "the program exited with $status after $how"
    find_window "^$CAPTION\$" >/dev/null && fail "the main window is still shown after $how"
    note "$how ends the program with exit code 0"
}

# Keys and clicks reach the window through the X server as a user's would.
press()
{
    xdotool key --clearmodifiers "$@"
}

# info.dat holds the line $1 and CR LF, and nothing else.
holds_line()
{
    [ "$(od -An -c "$work_dir/info.dat" 2>/dev/null)" = "$(printf '%s\r\n' "$1" | od -An -c)" ]
}

# Types the experience $1 and the level $2 into the boxes and runs Calculate,
# which leaves the current level $3 in clvl. Calculate has run once a Save
# after it writes $3; info.dat then goes again, so that what follows the call
# must write it anew.
type_inputs()
{
    xdotool type --delay 30 "$1"
    press Tab
    xdotool type --delay 30 "$2"
    press ctrl+c ctrl+s
    wait_for 5 holds_line "$1/$2/$3" || fail "Calculate and Save with $1 and $2 did not save $1/$2/$3"
    rm "$work_dir/info.dat"
}

# Checks that info.dat holds exactly the line given, ended by CR LF.
expect_saved()
{
    [ -f "$work_dir/info.dat" ] || fail "no info.dat was written ($2)"
    holds_line "$1" ||
        fail "info.dat holds $(od -An -c "$work_dir/info.dat"), not $1 and CR LF ($2)"
    note "$2 saved $1 to info.dat"
}

# The driver of tests/wayland, whose report is $2, saw the window $1 (Form1
# or Form2) after each state it asked for, maximise and full screen, and each
# time in the normal state at its fixed size.
stayed_normal()
{
    local seen
    seen=$(grep "^$1 " <<<"$2") || return 1
    [ "$(wc -l <<<"$seen")" -ge 2 ] &&
        ! grep -qv "^$1 54[0-9]x[0-9]* maximised=0 fullscreen=0 fixed=1\$" <<<"$seen"
}
