#!/usr/bin/env bash
# Runs one JVM scenario (the Java host or any java command) and judges its
# output as the JNI checks demand: fails on every "FATAL ERROR", on more than
# 512 live local references, and on a "WARNING in native method" whose native
# (the first "at" line under it) is one of ours; the JDK's own natives (its
# font rasteriser warns whenever it draws text) are not counted.
#
#   run_java_host.sh [--xvfb WxH] [--asan LIBASAN] [--log FILE] -- COMMAND...
#   --xvfb WxH   run under a virtual X screen of that size (xvfb-run)
#   --asan LIB   preload the ASan runtime (the JVM itself is not instrumented)
set -uo pipefail

xvfb=""
asan=""
log=""
while [ $# -gt 0 ]; do
  case "$1" in
    --xvfb) xvfb="$2"; shift 2 ;;
    --asan) asan="$2"; shift 2 ;;
    --log) log="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "run_java_host.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "run_java_host.sh: no command" >&2; exit 2; }
[ -n "$log" ] || log=$(mktemp)

if [ -n "$asan" ]; then
  export LD_PRELOAD="$asan${LD_PRELOAD:+:$LD_PRELOAD}"
  # Ours last: they win over the same options set by the caller.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:detect_leaks=0:allow_user_segv_handler=1"
fi

if [ -n "$xvfb" ]; then
  xvfb-run -a -s "-screen 0 ${xvfb}x24" "$@" >"$log" 2>&1
else
  "$@" >"$log" 2>&1
fi
status=$?
cat "$log"

verdict=$(awk '
  function judge() { if (pending) { ours++; pending = 0 } }
  /FATAL ERROR/ { fatal++ }
  /WARNING in native method/ { judge(); pending = 1; next }
  pending && /^[ \t]+at / {
    if ($0 ~ /at (org\.orvo\.|com\.utils\.|com\.google\.android\.gms\.)/) ours++
    pending = 0
  }
  /JNI local refs: [0-9]+/ {
    n = $0; sub(/.*JNI local refs: /, "", n); sub(/[^0-9].*/, "", n)
    if (n + 0 > 512) refs++
  }
  END { judge(); printf "%d %d %d", fatal, ours, refs }' "$log")
read -r fatal ours refs <<<"$verdict"
if [ "$fatal" -gt 0 ] || [ "$ours" -gt 0 ] || [ "$refs" -gt 0 ]; then
  echo "run_java_host.sh: JNI check failures: $fatal fatal, $ours warnings in our natives, $refs local-reference overflows" >&2
  exit 1
fi
exit $status
