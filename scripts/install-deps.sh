#!/usr/bin/env bash
# Installs Debian's packages that the project needs. Safe to run again.
#
#   bash scripts/install-deps.sh         # what scripts/build.sh needs: build the plug-ins and the
#                                        # test host, install the plug-ins, render the demo
#   bash scripts/install-deps.sh tests   # that, and what scripts/test.sh needs besides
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
        # server.
        packages+=(
            clang libclang-rt-14-dev
            libgtest-dev libgmock-dev libbenchmark-dev
            xvfb xauth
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

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
