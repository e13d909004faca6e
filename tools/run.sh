#!/usr/bin/env bash
# The main job: install what is missing, build, and play the scripted run on the generated content.
# The Java host plays the Android side of the game's library headless (a JVM, a render thread with
# its own EGL context, touches on the buttons, the advert stand-ins) through host/java/app/scripted_run.script:
# the boot, the menu, the themes screen, a run with a pause, two crashes, the revive and the results,
# back to the menu. It plays the library's test build (a stepped clock, a fixed seed and the read-outs
# the script needs) and writes into OUT_DIR/game every 30th frame as a
# PNG file, the state log (states.log: FRAME game FROM>TO and FRAME run FROM>TO), the sound log
# (sounds.log: FRAME SLOT [FILE], slot -1 for a file played by name), the saved config (files/) and
# its own log. Beside it the C++ host renders its engine scene into OUT_DIR/scene.
# Arguments are passed to the Java host (e.g. --window to watch it in a window, paced at 60 frames a second).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=ON -DORVO_BUILD_BENCH=OFF
cmake --build build-run -j "${JOBS:-$(nproc)}" --target orvo_host orvo_game_test orvo_java_host host_java hostegljni content
OUT_DIR=${OUT_DIR:-out}
rm -rf "$OUT_DIR/game"
mkdir -p "$OUT_DIR/scene" "$OUT_DIR/game"
./build-run/host/app/orvo_host --out "$OUT_DIR/scene"
pace=--no-pace
for a in "$@"; do
  if [ "$a" = "--window" ]; then pace=; fi
done
java -cp build-run/host/java/host_java.jar:build-run/host/java/app/orvo_java_host.jar \
  -Djava.library.path=build-run/lib:build-run/host/java/app \
  org.orvo.host.Main --lib gametest --size 960x640 --script host/java/app/scripted_run.script --every 30 $pace \
  --assets build-run/content --data "$OUT_DIR/game/files" --out "$OUT_DIR/game" "$@" 2>&1 | tee "$OUT_DIR/game/game.log"
echo "frames, states.log and sounds.log in $OUT_DIR/game"
