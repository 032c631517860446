#!/usr/bin/env bash
# Installs Debian's packages that the project needs. Safe to run again.
#
#   bash scripts/install-deps.sh         # what scripts/build.sh needs: build the plug-ins and the
#                                        # test host, install the plug-ins, render the demo
#   bash scripts/install-deps.sh tests   # that, and what scripts/test.sh needs besides
#
# While another package run holds the package manager's locks (on a fresh machine the daily one
# often does in its first minutes), it waits for them and then goes on; it gives up after
# KIVANE_PACKAGE_LOCK_WAIT_S seconds (600) of waiting in all.
set -euo pipefail

# The compilers and build tools, JUCE (its package brings the X11, ALSA, curl and font development
# packages that its modules build against), and XTest, which the test host links.
packages=(
    build-essential cmake ninja-build pkg-config ccache patch
    juce-modules-source
    libx11-dev libxtst-dev
)

case "${1:-}" in
    "") ;;
    tests)
        # clang and its sanitizer runtimes (the sanitizer builds and the fuzz targets), the test
        # frameworks and the benchmark library, a virtual display for the GUI tests, qtractor
        # (its CLAP scanner reads our module), and Python and OpenSSL for the update feed's test
        # server, and a window manager (openbox) for the tests of the editor in a managed window.
        packages+=(
            clang libclang-rt-14-dev
            libgtest-dev libgmock-dev libbenchmark-dev
            xvfb xauth openbox
            qtractor
            python3 openssl
        )
        ;;
    *)
        echo "usage: scripts/install-deps.sh [tests]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

lock_wait_s=${KIVANE_PACKAGE_LOCK_WAIT_S:-600}
lock_poll_s=2
# Seconds waited for locks in the apt_get calls that have returned; apt-get's own run times are no
# part of it.
lock_waited_s=0
lock_wait_said=

# "10 minutes" or "45 seconds".
duration_text() {
    if [ $(($1 % 60)) -eq 0 ] && [ "$1" -gt 0 ]; then
        echo "$(($1 / 60)) minutes"
    else
        echo "$1 seconds"
    fi
}

# Runs apt-get with the arguments. While another run holds one of the package manager's locks, it
# tries again every few seconds, saying once what it waits for, until lock_wait_s seconds have been
# spent waiting, summed over all its calls. apt-get's own DPkg::Lock::Timeout would not do: it
# leaves out the package lists' lock that "apt-get update" takes. Its messages are read in English.
apt_get() {
    local errors status held tried_at waited waiting_since=
    errors=$(mktemp)

    while :; do
        status=0
        tried_at=$SECONDS
        "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get "$@" 2>"$errors" || status=$?
        held=$(grep -m 1 -E 'Could not get lock|Unable to acquire the dpkg frontend lock' "$errors" || true)

        if [ "$status" -eq 0 ] || [ -z "$held" ]; then
            # The wait ended when this try began.
            [ -z "$waiting_since" ] || lock_waited_s=$((lock_waited_s + tried_at - waiting_since))
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi

        [ -n "$waiting_since" ] || waiting_since=$tried_at
        if [ -z "$lock_wait_said" ]; then
            lock_wait_said=1
            echo "Another package manager run holds its lock; waiting up to $(duration_text "$lock_wait_s") for it to finish (${held#E: })"
        fi

        waited=$((lock_waited_s + SECONDS - waiting_since))
        if [ "$waited" -ge "$lock_wait_s" ]; then
            rm -f "$errors"
            echo "error: waited $(duration_text "$waited") in all for other package manager runs, and one still holds its lock (${held#E: })." >&2
            echo "Let it finish, or stop it, and run this again." >&2
            return 1
        fi

        sleep $((lock_wait_s - waited < lock_poll_s ? lock_wait_s - waited : lock_poll_s))
    done
}

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
