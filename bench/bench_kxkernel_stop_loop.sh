#!/usr/bin/env bash
# Everyday factoring in the real kernel: 200 products of two ~61-bit primes,
# then 2000 products of two ~31-bit primes, factored in a loop. Calls this
# small stay in the kernel (no child process); the figures show what the
# long-call machinery costs them. ROUNDS runs (default 5) pinned to CPU
# (default 7); prints the least of each figure: the kernel's time() in ms
# for each loop and the wall time in s. With a second build folder (e.g.
# that of main) both are measured, one after the other.
#   bench/bench_kxkernel_stop_loop.sh [build-folder [reference-build-folder]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ROUNDS="${ROUNDS:-5}"
CPU="${CPU:-7}"
script=$(mktemp --suffix=.kx)
trap 'rm -f "$script"' EXIT
cat >"$script" <<'EOF'
t0 := time():
for i from 1 to 200 do ifactor(nextprime(2^60+i)*nextprime(2^61+7*i)) end_for:
t1 := time():
for i from 1 to 2000 do ifactor(nextprime(2^30+i)*nextprime(2^31+7*i)) end_for:
print(FIGURES, t1 - t0, time() - t1);
EOF

measure() {
  local build="$1" lib="$1/../lib" best61="" best31="" bestwall=""
  [ -d "$lib" ] || lib="$root/lib"
  if [ ! -x "$build/bin/kalix" ]; then
    echo "bench_kxkernel_stop_loop: no $build/bin/kalix" >&2; exit 2
  fi
  for ((r = 0; r < ROUNDS; r++)); do
    local start end line
    start=$(date +%s.%N)
    line=$(taskset -c "$CPU" "$build/bin/kalix" -f -l "$lib" "$script" </dev/null 2>&1 | grep FIGURES)
    end=$(date +%s.%N)
    read -r a b < <(echo "$line" | sed 's/.*FIGURES, *\([0-9]*\), *\([0-9]*\).*/\1 \2/')
    w=$(echo "$end - $start" | bc)
    [ -z "$best61" ] || [ "$a" -lt "$best61" ] && best61=$a
    [ -z "$best31" ] || [ "$b" -lt "$best31" ] && best31=$b
    [ -z "$bestwall" ] || [ "$(echo "$w < $bestwall" | bc)" = 1 ] && bestwall=$w
  done
  printf '%-40s %8s %8s %8.2f\n' "$build" "$best61" "$best31" "$bestwall"
}

printf '%-40s %8s %8s %8s\n' build "61-bit ms" "31-bit ms" "wall s"
measure "$(cd "${1:-$root/build}" && pwd)"
if [ $# -ge 2 ]; then measure "$(cd "$2" && pwd)"; fi
