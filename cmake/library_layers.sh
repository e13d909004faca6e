#!/usr/bin/env bash
# library_layers.sh NAME=LIBRARY... (the system's libraries, bottom to top)
# Fails when a library needs a symbol that only a library above it defines: code
# that calls upward although its link line (checked for cycles at configuration)
# does not say so. Weak definitions (inline functions, templates) are left out,
# as every library that uses them carries its own.
set -euo pipefail
NM=${NM:-nm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
for arg in "$@"; do
  name=${arg%%=*}
  file=${arg#*=}
  names+=("$name")
  "$NM" -g --defined-only "$file" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBRGSC]$/ { print $3 }' | sort -u >"$work/$name.def"
  "$NM" -g --undefined-only "$file" 2>/dev/null | awk '{ print $NF }' | sort -u >"$work/$name.und"
done

status=0
for ((i = 0; i < ${#names[@]}; ++i)); do
  low=${names[$i]}
  for ((j = i + 1; j < ${#names[@]}; ++j)); do
    high=${names[$j]}
    comm -12 "$work/$low.und" "$work/$high.def" >"$work/up"
    if [ -s "$work/up" ]; then
      echo "$low uses $(wc -l <"$work/up") symbol(s) of $high, which stands above it, e.g.:"
      head -5 "$work/up" | c++filt | sed 's/^/    /'
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "${#names[@]} libraries, each using only those below it: ${names[*]}"
exit $status
