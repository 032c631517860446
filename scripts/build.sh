#!/usr/bin/env bash
# Sets a fresh machine up: installs what the build needs, builds the plug-ins and the test host in
# Release, installs the plug-ins and renders the demo through the installed VST3 module. The tests,
# the gallery and the benchmarks, and the packages they need, are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/configure.sh -DKIVANE_BUILD_TESTS=OFF -DKIVANE_BUILD_GALLERY=OFF -DKIVANE_BUILD_BENCH=OFF

build_dir=${KIVANE_BUILD_DIR:-build}
artefacts="$build_dir/plugin/Kivane_artefacts/Release"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Kivane.vst3"
cp -r "$artefacts/VST3/Kivane.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Kivane.vst3"

if [ -f "$artefacts/CLAP/Kivane.clap" ]; then
    mkdir -p "$HOME/.clap"
    cp "$artefacts/CLAP/Kivane.clap" "$HOME/.clap/"
    echo "Installed $HOME/.clap/Kivane.clap"
fi

# The main job: the built-in demo signal through the installed module, as a host would run it:
# panned half right by level and delay.
"$build_dir/tools/testhost/kivane-host" render "$HOME/.vst3/Kivane.vst3" \
    --demo --set "pan=R 50" --set method=Both --out "${KIVANE_DEMO_OUT:-kivane-demo.wav}"
