#!/usr/bin/env bash
# Installs what the build and the tests need (scripts/install-deps.sh tests), builds everything and
# runs the whole test suite; then the suite under AddressSanitizer and UndefinedBehaviorSanitizer, a
# short run of every fuzz target, and the tests that involve threads under ThreadSanitizer (see
# scripts/sanitize.sh and scripts/fuzz.sh). GUI tests get a virtual display. KIVANE_SANITIZERS=0
# runs the plain suite only; KIVANE_FUZZ_SECONDS sets the time per fuzz target (20 s; 0 for none).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh tests
bash scripts/configure.sh

build_dir=${KIVANE_BUILD_DIR:-build}

(
    cd "$build_dir"

    # -noreset: the virtual server stays up when its last client goes. A reset refuses the
    # connections made meanwhile, and a GUI test would skip for want of a display.
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)"
    else
        ctest --output-on-failure --parallel "$(nproc)"
    fi
)

if [ "${KIVANE_SANITIZERS:-1}" = 0 ]; then
    exit 0
fi

bash scripts/sanitize.sh address

fuzz_seconds=${KIVANE_FUZZ_SECONDS:-20}

if [ "$fuzz_seconds" != 0 ]; then
    KIVANE_FUZZ_BUILD_DIR=${KIVANE_ASAN_BUILD_DIR:-build-asan} KIVANE_FUZZ_CONFIGURE=0 \
        bash scripts/fuzz.sh "$fuzz_seconds"
fi

bash scripts/sanitize.sh thread
