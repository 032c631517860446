#!/usr/bin/env bash
# Configures and builds the Release tree in ./build (or $KIVANE_BUILD_DIR): the plug-ins, the test
# host, the gallery, the tests and the benchmarks. Arguments go to CMake's configure step after
# these settings, e.g. -DKIVANE_BUILD_TESTS=OFF (scripts/build.sh builds the plug-ins and the test
# host only).
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache keys on paths relative to the checkout, so a build in another clone of the
# project (as CI makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
build_dir=${KIVANE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKIVANE_BUILD_TOOLS=ON -DKIVANE_BUILD_TESTS=ON -DKIVANE_BUILD_GALLERY=ON -DKIVANE_BUILD_BENCH=ON "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
