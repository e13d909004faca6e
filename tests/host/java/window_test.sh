#!/usr/bin/env bash
# The host's window shows what the headless host renders: runs the same
# script headless (a PNG) and in a window on a virtual X screen of the
# surface's size (an xwd screenshot of the whole screen), then compares them.
#
#   window_test.sh OUTDIR WxH [--asan LIB] -- JAVA [JVM OPTIONS...] org.orvo.host.Main [HOST ARGS...]
# The host arguments must include --script and --size WxH; this adds --out,
# --window and --xwd. The script's last command should be "shot last".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$1"; size="$2"; shift 2
asan=()
if [ "${1:-}" = "--asan" ]; then asan=(--asan "$2"); shift 2; fi
[ "${1:-}" = "--" ] && shift
rm -rf "$out"
mkdir -p "$out/headless" "$out/window"

"$here/run_java_host.sh" "${asan[@]}" --log "$out/headless.log" -- "$@" --out "$out/headless"
"$here/run_java_host.sh" "${asan[@]}" --xvfb "$size" --log "$out/window.log" -- \
  "$@" --out "$out/window" --window --xwd "$out/window/screen.xwd"
java=$1
# The class path is the one after -cp in the command.
cp=""
prev=""
for a in "$@"; do
  if [ "$prev" = "-cp" ]; then cp="$a"; fi
  prev="$a"
done
"$java" -Djava.awt.headless=true -cp "$cp" org.orvo.host.Compare "$out/window/screen.xwd" "$out/headless/last.png" 2
