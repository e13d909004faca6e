#!/usr/bin/env bash
# Builds in release mode and runs every benchmark (each runs its baseline beside our code).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)"
find build-release/bench -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
  echo "== $b"
  "$b" ${BENCH_ARGS:-}
done
