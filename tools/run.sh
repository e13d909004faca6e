#!/usr/bin/env bash
# The main job: install what is missing, build, and run the host on the built-in content.
# Output (frames, log) goes to OUT_DIR (default out/).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF
cmake --build build-run -j "$(nproc)" --target orvo_host
OUT_DIR=${OUT_DIR:-out}
mkdir -p "$OUT_DIR"
./build-run/host/app/orvo_host --out "$OUT_DIR" "$@"
