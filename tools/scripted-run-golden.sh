#!/usr/bin/env bash
# Writes the scripted runs' golden files anew: the in-process run's trace
# (tests/game/shell/states/golden/scripted_run.trace: state logs, sounds, HUD texts, end values and every
# frame's integers) and the Java host's state and sound logs (tests/host/java/golden/). Builds, then plays
# game_shell_states_scripted_run_test and host_java_scripted_run_test with ORVO_SCRIPTED_RUN_GOLDEN_WRITE=1.
# Every build (gcc and clang, Release, RelWithDebInfo, Debug with ASan+UBSan) compares its runs with these
# files; after a change meant to move the run, write them anew and read their `git diff` before committing.
#   BUILD_DIR (default build), BUILD_TYPE (default RelWithDebInfo), JOBS as for tools/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
ORVO_SCRIPTED_RUN_GOLDEN_WRITE=1 ctest --test-dir "$BUILD_DIR" --output-on-failure \
  -R '^(game_shell_states_scripted_run_test|host_java_scripted_run_(clean|test|golden_test))$'
git --no-pager diff --stat -- tests/game/shell/states/golden/scripted_run.trace tests/host/java/golden
