#!/usr/bin/env bash
# The notebook's first answer, a long output and a dense surface's picture
# (its "painted" is Return to picture), timed phase by phase
# (bench/notebook_first_answer.cpp) under a virtual display: ROUNDS runs
# (default 5), each in a fresh process and a fresh home; prints the median
# of each figure in ms with its range.
#   bench/notebook-first-answer.sh [build-folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
prog="$build/bench/notebook_first_answer"
ROUNDS="${ROUNDS:-5}"
if [ ! -x "$prog" ]; then
  echo "notebook-first-answer: build the target notebook_first_answer first" >&2; exit 2
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((r = 0; r < ROUNDS; r++)); do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$prog" 2>/dev/null | sed -n 's/^\(.*[^ ]\) \+\([0-9.]\+\)$/\1|\2/p' >>"$out" ||
    echo "notebook-first-answer: round $((r + 1)) failed" >&2
done
printf '%-24s %9s  %s\n' figure "median ms" "range"
awk -F'|' '!($1 in seen) { seen[$1] = 1; order[++n] = $1 } { v[$1] = v[$1] " " $2 }
  END { for (i = 1; i <= n; ++i) print order[i] "|" v[order[i]] }' "$out" |
while IFS='|' read -r name values; do
  sorted=$(printf '%s\n' $values | sort -n)
  count=$(printf '%s\n' "$sorted" | wc -l)
  med=$(printf '%s\n' "$sorted" | sed -n "$(((count + 1) / 2))p")
  printf '%-24s %9s  %s-%s\n' "$name" "$med" "$(printf '%s\n' "$sorted" | head -1)" "$(printf '%s\n' "$sorted" | tail -1)"
done
