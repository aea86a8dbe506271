#!/usr/bin/env bash
# Installs what is missing, builds the player and the content packer, packs the
# sample content and runs the player headless on it. Extra arguments go to the
# player (see --help).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target player tolvik-packer
content=build/release/content
rm -rf "$content"
build/release/tools/packer/tolvik-packer samples/content "$content"
exec build/release/tools/player/player --data "$content" --frames 180 "$@"
