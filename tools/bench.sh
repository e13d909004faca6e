#!/usr/bin/env bash
# Builds in release mode and runs every benchmark (each runs its baseline beside our code).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)"
for b in build-release/bench/*/bench_* build-release/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" ${BENCH_ARGS:-}
done
