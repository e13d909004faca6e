#!/usr/bin/env bash
# The main job: install what is missing, build, and run the hosts on the generated content.
# The Java host plays the Android side of the game's library headless (a JVM, a render
# thread with its own EGL context, input, pause and resume, a context loss) into
# OUT_DIR/game; beside it, until a game state draws, the C++ host renders its engine
# scene into OUT_DIR/scene. Frames are PNG files; each host writes a log.
# Arguments are passed to the Java host (e.g. --window to watch it in a window).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF
cmake --build build-run -j "$(nproc)" --target orvo_host orvo_game orvo_java_host host_java hostegljni content
OUT_DIR=${OUT_DIR:-out}
mkdir -p "$OUT_DIR/scene" "$OUT_DIR/game"
./build-run/host/app/orvo_host --out "$OUT_DIR/scene"
java -cp build-run/host/java/host_java.jar:build-run/host/java/app/orvo_java_host.jar \
  -Djava.library.path=build-run/lib:build-run/host/java/app \
  org.orvo.host.Main --lib game --size 1280x720 --script host/java/app/run.script --every 30 \
  --assets build-run/content --out "$OUT_DIR/game" "$@" 2>&1 | tee "$OUT_DIR/game/game.log"
