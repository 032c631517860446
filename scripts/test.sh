#!/usr/bin/env bash
# Builds everything and runs the whole test suite. GUI tests get a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/configure.sh

build_dir=${KIVANE_BUILD_DIR:-build}
cd "$build_dir"

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$(nproc)"
fi
exec ctest --output-on-failure --parallel "$(nproc)"
