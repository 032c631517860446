#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer (in
# ./build-fuzz, or $KIVANE_FUZZ_BUILD_DIR) and runs each for the given time on its seed corpus.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS defaults to 60 per target; the targets default to every one with a seed corpus in
# tests/fuzz/corpus. The targets run side by side, as many at a time as KIVANE_FUZZ_JOBS (the
# number of cores). New inputs go to <build>/fuzz-corpus/<target>, findings to
# <build>/fuzz-findings/; the committed seeds are only read. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache keys on paths relative to the checkout, so a build in another clone of the
# project (as CI makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

seconds=${1:-60}
[ $# -gt 0 ] && shift
build_dir=${KIVANE_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${KIVANE_FUZZ_JOBS:-$(nproc)}

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for dir in tests/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

# KIVANE_FUZZ_CONFIGURE=0 runs the targets of a build folder configured already (the sanitizer
# build of scripts/sanitize.sh has them too).
if [ "${KIVANE_FUZZ_CONFIGURE:-1}" != 0 ]; then
    flags="-fsanitize=address,undefined -fno-omit-frame-pointer -g"
    CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKIVANE_BUILD_FUZZERS=ON -DKIVANE_BUILD_TESTS=OFF -DKIVANE_BUILD_TOOLS=OFF -DKIVANE_BUILD_BENCH=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
fi
cmake --build "$build_dir" --parallel "$jobs" --target "${targets[@]}"

# The plug-in reads and writes presets and settings under the home folder: a fresh one for each
# target.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

supp="$PWD/tests/sanitizers"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1}

mkdir -p "$build_dir/fuzz-findings"

# One target's run; its log goes to fuzz-findings/<target>.log, its status to <target>.status.
run_target() {
    local target=$1 work="$build_dir/fuzz-corpus/$1" log="$build_dir/fuzz-findings/$1.log"
    mkdir -p "$work" "$home/$target"

    if HOME="$home/$target" "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build_dir/fuzz-findings/$target-" "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
        echo ok >"$build_dir/fuzz-findings/$target.status"
    else
        echo FAILED >"$build_dir/fuzz-findings/$target.status"
    fi
}

# Each target runs on one core: as many run side by side as there are jobs.
running=0
for target in "${targets[@]}"; do
    rm -f "$build_dir/fuzz-findings/$target.status"
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait

failed=0

for target in "${targets[@]}"; do
    log="$build_dir/fuzz-findings/$target.log"
    status=$(cat "$build_dir/fuzz-findings/$target.status" 2>/dev/null || echo FAILED)
    [ "$status" = ok ] || failed=1

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    printf '%-22s %-6s %12s runs %8s runs/s\n' "$target" "$status" "${runs:-?}" "${rate:-?}"

    if [ "$status" = FAILED ]; then
        tail -n 40 "$log"
    fi
done

exit "$failed"
