#!/usr/bin/env bash
# Builds the tests in Debug (JUCE's assertions and leak checks on) under a sanitizer, in a build
# folder of its own, and runs them:
#
#   bash scripts/sanitize.sh address   # AddressSanitizer + UndefinedBehaviorSanitizer, leak
#                                      # checking on: the whole suite (build-asan)
#   bash scripts/sanitize.sh thread    # ThreadSanitizer: the tests that involve threads (build-tsan)
#
# Only the targets the run needs are built. Findings inside JUCE or system libraries are
# suppressed by tests/sanitizers/*.supp, one reason per line; a JUCE assertion or leak report
# fails its test (see tests/CMakeLists.txt). The qtractor scanner is a program outside our build
# that would need the sanitizer runtime preloaded: it is left to the plain run.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache keys on paths relative to the checkout, so a build in another clone of the
# project (as CI makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

kind=${1:?usage: scripts/sanitize.sh address|thread}
jobs=${KIVANE_SANITIZE_JOBS:-$(nproc)}
supp="$PWD/tests/sanitizers"
# Checks stay recoverable so that the suppressions apply; halt_on_error stops at any other finding.
common="-fno-omit-frame-pointer"

case "$kind" in
    address)
        build_dir=${KIVANE_ASAN_BUILD_DIR:-build-asan}
        flags="-fsanitize=address,undefined $common"
        # The whole suite: every test program with what it loads (the modules, the test host),
        # and the fuzz targets on the same build of the code (scripts/fuzz.sh runs them). The
        # gallery and the benchmarks are not configured, so that is everything.
        targets=(all)
        fuzzers=ON
        select=()
        # Left to the plain run: the qtractor scan (above), and the cases of the test host that end
        # early on a refused step after loading the module (its clear-message table, two of its
        # editor command's): the tool then unloads the module while the module's own statics still
        # hold memory, which the leak checker reports without frames once the module is unmapped, or
        # at times crashes on (kept loaded, the same runs report nothing). Its successful
        # runs are checked here.
        exclude=(-E 'clap_qtractor_scan|HostTool\.FailuresExitWithAClearMessage|HostEditor\.(ResizesFromItsCornerKeepingItsShape|TakesTheMouseAndTheKeys)')
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
        export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
        ;;
    thread)
        build_dir=${KIVANE_TSAN_BUILD_DIR:-build-tsan}
        flags="-fsanitize=thread $common"
        # Programs whose tests run the processor, its state, the CLAP module and the editors of
        # instances that a host destroys from more than one thread. The real-time probes are left
        # out: they replace pthread_mutex_lock, which the thread sanitizer must see.
        targets=(engine_tests engine_state_tests clap_tests editor_thread_tests)
        fuzzers=OFF
        select=(-R '^(HostBehaviour|SavedState|ExactState|Registry|ProjectKey|ReaperHook|LinkTest|HostThread|Clap(Module|Wrapper|Hardening))\.')
        exclude=()
        export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
        ;;
    *)
        echo "usage: scripts/sanitize.sh address|thread" >&2
        exit 2
        ;;
esac

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKIVANE_BUILD_TESTS=ON -DKIVANE_BUILD_TOOLS=ON -DKIVANE_BUILD_GALLERY=OFF -DKIVANE_BUILD_BENCH=OFF \
    -DKIVANE_BUILD_FUZZERS="$fuzzers" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
    >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target "${targets[@]}"

cd "$build_dir"
run=(ctest --output-on-failure --parallel "$jobs" --timeout 600 "${select[@]}" "${exclude[@]}")

# -noreset: the virtual server stays up when its last client goes. A reset refuses the
# connections made meanwhile, and a GUI test would skip for want of a display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${run[@]}"
else
    "${run[@]}"
fi
