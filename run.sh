#!/usr/bin/env bash
# Installs what is missing, builds the player and runs it headless on the
# bundled sample content. Extra arguments go to the player (see --help).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target player
exec build/release/tools/player/player --frames 180 "$@"
