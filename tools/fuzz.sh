#!/usr/bin/env bash
# Runs every fuzz target in <build>/fuzzers for <seconds>, each on a copy of its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
SECONDS_PER=${2:-20}
PARALLEL=${PARALLEL:-4}
[ -d "$BUILD/fuzzers" ] || { echo "fuzz: no targets"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_one() {
  local bin=$1 name corpus
  name=$(basename "$bin")
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$corpus/"; fi
  if "$bin" -max_total_time="$SECONDS_PER" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
       -print_final_stats=0 "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name ok"
  else
    echo "fuzz: $name FAILED"; tail -60 "$work/$name.log"; return 1
  fi
}
export -f run_one
export work SECONDS_PER
shopt -s nullglob
targets=("$BUILD"/fuzzers/*)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 0; }
printf '%s\n' "${targets[@]}" | xargs -P "$PARALLEL" -I{} bash -c 'run_one {}'
