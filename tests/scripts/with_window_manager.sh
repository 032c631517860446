#!/usr/bin/env bash
# Runs a command on a virtual X display of its own with a window manager (openbox) on it, so that
# a host's window is a managed top-level window, as on a desktop:
#
#   bash tests/scripts/with_window_manager.sh PROGRAM [ARGS...]
#
# The command starts once the window manager has started; its exit code is the script's.
set -euo pipefail

if [ -z "${KIVANE_WM_INSIDE:-}" ]; then
    export KIVANE_WM_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi

ready=$(mktemp -d)
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$ready"' EXIT

# openbox runs the --startup command once it manages the screen.
openbox --sm-disable --startup "touch $ready/started" >/dev/null 2>&1 &
wm=$!

until [ -e "$ready/started" ]; do
    kill -0 "$wm" 2>/dev/null || { echo "the window manager did not start" >&2; exit 1; }
    sleep 0.05
done

unset KIVANE_WM_INSIDE
status=0
"$@" || status=$?
exit "$status"
