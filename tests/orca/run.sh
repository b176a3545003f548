#!/usr/bin/env bash
# What Orca says to a user of the real program: Orca on a real X server with a
# window manager and a D-Bus session of its own, speaking through
# speech-dispatcher and espeak-ng into ALSA's null device, while real key
# presses drive the program. What Orca speaks is read from its debug log.
#   run.sh <path to halvex-calculator>
set -euo pipefail
# What Orca says is worded by each Orca release: the expected speech is that of
# Orca 43 (Debian 12), Orca 48 (Debian 13) and Orca 51 (Debian testing). Another
# release is reported as skipped, with exit 77, and so is a run while another
# Orca of the user runs on the machine, as Orca starts only once per user.
# ("Orca version 48.1, AT-SPI2 version: ..." from 48 on.)
orca_release=$(orca --version 2>/dev/null | grep -o '^\(Orca version \)\?[0-9]*' | grep -o '[0-9]*$' || true)
case $orca_release in
    43 | 48 | 51) ;;
    *)
        echo "SKIP: the expected speech is Orca 43's, 48's and 51's; this is Orca ${orca_release:-(none)}"
        exit 77
        ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../x11/lib.sh
source "$here/../x11/lib.sh"
run_under_xvfb "$@"
if [ -z "${HALVEX_DBUS:-}" ]; then
    HALVEX_DBUS=1 exec dbus-run-session -- "$0" "$@"
fi
program=$(realpath "$1")

start_window_manager
work_dir=$(mktemp -d) # removed by cleanup; the program writes info.dat here
# Orca's preferences, speech-dispatcher's settings and socket, and everything
# else either would keep in the home folder, stay in this run's own folder.
export HOME=$work_dir/home XDG_CONFIG_HOME=$work_dir/config XDG_RUNTIME_DIR=$work_dir/runtime
export XDG_DATA_HOME=$work_dir/data XDG_CACHE_HOME=$work_dir/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME/speech-dispatcher" "$work_dir/orca" "$work_dir/program"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Without a sound card speech-dispatcher's audio must go somewhere that takes
# it at once, or Orca waits inside every speak().
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<'EOF'
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
EOF

cd "$work_dir/program"
# Debian's python3 carries the AT-SPI bindings, whatever python3 comes first on PATH.
/usr/bin/python3 "$here/orca_speaks.py" "$program" "$work_dir/orca" "$orca_release"
