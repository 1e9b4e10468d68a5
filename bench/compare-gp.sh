#!/usr/bin/env bash
# Processor time of kalix against gp on the same tasks, in one run.
# Each task runs in kalix and in gp alternately, ROUNDS times (default 3),
# each in a fresh process; the table gives the median times (ms), the
# ratio kalix/gp of the medians, the ratio of the least times (on a shared
# machine the least disturbed run of each), and the largest ratio of one
# round's pair of runs.
# The task "startup" is the processor time (user and system, ms) of a whole
# process that starts and quits at once (`kalix -S`, `gp -q`, reading "quit"):
# the mean of STARTUP_BATCH runs (default 20), STARTUP_ROUNDS times each
# (default 21), alternating.
#   bench/compare-gp.sh [kalix-binary] [task-name ...]
# Environment: KALIX (binary), KALIX_LIB (library folder), GP (gp binary),
# ROUNDS, STARTUP_ROUNDS, STARTUP_BATCH.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
KALIX="${KALIX:-${1:-$root/build/bin/kalix}}"
[ $# -gt 0 ] && shift
KALIX_LIB="${KALIX_LIB:-$root/lib}"
GP="${GP:-gp}"
ROUNDS="${ROUNDS:-3}"
STARTUP_ROUNDS="${STARTUP_ROUNDS:-21}"

if [ ! -x "$KALIX" ]; then echo "compare-gp: no kalix at $KALIX" >&2; exit 2; fi
if ! command -v "$GP" >/dev/null; then echo "compare-gp: no gp" >&2; exit 2; fi

# The short tasks (expand, subs, subsnum, fact, product) run often enough in both
# programs (tens of milliseconds at least) that the millisecond clocks
# resolve them; pi is computed once (both programs keep it). Both clocks
# read the user time the kernel estimates from 4 ms ticks and a process's
# share of system time, so one pi of 10-20 ms reads several ms off either
# way: pi10 computes it afresh at ten rising precisions (10^5 + 1000 r
# digits; a higher precision is computed anew, not taken from the kept
# value), long enough for the estimate to settle. product200 is product
# over 200 rounds: 20 products of 10^6 bits take 50-90 ms, which the same
# tick estimate and gp's own swings read 10-20% off either way.
# name | set-up (kalix) | timed (kalix) | set-up (gp) | timed (gp)
tasks=(
  "fateman3|f := poly((1+x+y+z)^20, [x, y, z]):|g := f*(f + poly(1, [x, y, z])):|f = (1+x+y+z)^20;|g = f*(f + 1);"
  "fateman4|f := poly((1+x+y+z+w)^20, [x, y, z, w]):|g := f*(f + poly(1, [x, y, z, w])):|f = (1+x+y+z+w)^20;|g = f*(f + 1);"
  "expand||for r from 1 to 100 do g := expand((x+y+z+1)^20) end_for:||for(r = 1, 100, g = (x+y+z+1)^20);"
  "loop|s := 0:|for i from 1 to 10^6 do s := s + i end_for:|s = 0;|for(i = 1, 10^6, s = s + i);"
  "harmonic|s := 0:|for k from 1 to 10^4 do s := s + 1/k end_for:|s = 0;|for(k = 1, 10^4, s = s + 1/k);"
  "subs|e := expand((x+y+z+1)^20):|for r from 1 to 400 do g := subs(e, x = y + 1) end_for:|e = (x+y+z+1)^20;|for(r = 1, 400, g = subst(e, x, y + 1));"
  "subsnum|e := expand((x+y+z+1)^20):|for r from 1 to 1000 do g := subs(e, x = 1/3, y = 1/5, z = 1/7) end_for:|e = (x+y+z+1)^20;|for(r = 1, 1000, g = subst(subst(subst(e, x, 1/3), y, 1/5), z, 1/7));"
  "fact||for r from 1 to 5 do g := fact(100000) end_for:||for(r = 1, 5, g = 100000!);"
  "pi|DIGITS := 100000:|g := float(PI):|default(realprecision, 100000);|g = Pi;"
  "pi10||for r from 1 to 10 do DIGITS := 100000 + 1000*r: g := float(PI) end_for:||for(r = 1, 10, default(realprecision, 100000 + 1000*r); g = Pi);"
  "product|a := 3^628000: b := 7^355000:|for r from 1 to 20 do g := a*b end_for:|a = 3^628000; b = 7^355000;|for(r = 1, 20, g = a*b);"
  "product200|a := 3^628000: b := 7^355000:|for r from 1 to 200 do g := a*b end_for:|a = 3^628000; b = 7^355000;|for(r = 1, 200, g = a*b);"
)

# kalix starts the arithmetic library on first use: the set-up reads a float
# (which starts it), as gp starts its library before its timed part.
run_kalix() {  # set-up, timed -> ms
  local out
  out=$(printf '%s\n' "1.5: $1 t0_ := time(): $2 print(Unquoted, \"KXT \".expr2text(time() - t0_)):" "quit" |
        "$KALIX" -S -f -F -l "$KALIX_LIB" 2>&1) || true
  local v
  v=$(printf '%s\n' "$out" | sed -n 's/^[[:space:]]*KXT \([0-9][0-9]*\).*/\1/p' | tail -1)
  if [ -z "$v" ]; then echo "compare-gp: kalix failed: $(printf '%s' "$out" | tail -3)" >&2; echo "NA"; else echo "$v"; fi
}

run_gp() {  # set-up, timed -> ms
  local out
  out=$(printf '%s\n' "$1 t0_ = getabstime(); $2 print(\"GPT \", getabstime() - t0_);" "quit" |
        "$GP" -q -s 4G 2>&1) || true
  local v
  v=$(printf '%s\n' "$out" | sed -n 's/^[[:space:]]*GPT \([0-9][0-9]*\).*/\1/p' | tail -1)
  if [ -z "$v" ]; then echo "compare-gp: gp failed: $(printf '%s' "$out" | tail -3)" >&2; echo "NA"; else echo "$v"; fi
}

# Processor time (ms, user + system) of one run of a command reading "quit":
# the mean over STARTUP_BATCH runs of the children's times the shell keeps,
# since one run takes about as long as the clock's millisecond step.
cpu_ms() {
  local n="${STARTUP_BATCH:-20}" f r
  f=$(mktemp)
  times >"$f"
  for ((r = 0; r < n; r++)); do "$@" <<<"quit" >/dev/null 2>&1 || true; done
  times >>"$f"
  awk -v n="$n" 'function s(x) { split(x, p, "m"); sub("s", "", p[2]); return p[1] * 60 + p[2] }
    NR == 2 { a = s($1) + s($2) } NR == 4 { b = s($1) + s($2) }
    END { printf "%.2f", (b - a) * 1000 / n }' "$f"
  rm -f "$f"
}

least() { printf '%s\n' "$@" | { grep -v NA || true; } | sort -n | sed -n '1p'; }
ratio() { awk -v k="$1" -v g="$2" -v z="${3:-1}" 'BEGIN { if (k=="" || g=="" || k=="NA" || g=="NA") print "NA"; else { if (g < z) g = z; printf "%.2f", k/g } }'; }
# The largest kalix/gp of the rounds' pairs: ks then gs, as many of each.
worst() {
  local n=$(($# / 2)) i w=NA r
  local a=("$@")
  for ((i = 0; i < n; i++)); do
    r=$(ratio "${a[i]}" "${a[i + n]}" "$z_")
    [ "$r" = NA ] && continue
    if [ "$w" = NA ] || awk -v r="$r" -v w="$w" 'BEGIN { exit !(r > w) }'; then w=$r; fi
  done
  echo "$w"
}
median() { printf '%s\n' "$@" | { grep -v NA || true; } | sort -n | awk '{a[NR]=$1} END {if (NR==0) print "NA"; else print a[int((NR+1)/2)]}'; }

# Sourced (bench/compare-flint.sh): the tasks and helpers only.
[[ "${BASH_SOURCE[0]}" != "$0" ]] && return 0

want=("$@")
printf '%-10s %-22s %-22s %8s %6s %6s\n' task "kalix ms" "gp ms" kalix/gp least worst
if [ ${#want[@]} -eq 0 ] || [[ " ${want[*]} " == *" startup "* ]]; then
  ks=(); gs=()
  for ((r = 0; r < STARTUP_ROUNDS; r++)); do
    ks+=("$(cpu_ms "$KALIX" -S -l "$KALIX_LIB")")
    gs+=("$(cpu_ms "$GP" -q)")
  done
  km=$(median "${ks[@]}"); gm=$(median "${gs[@]}")
  z_=0.1
  span() { printf '%s\n' "$@" | sort -n | sed -n '1p;$p' | paste -sd- -; }
  printf '%-10s %-22s %-22s %8s %6s %6s\n' startup "$km ($(span "${ks[@]}"))" "$gm ($(span "${gs[@]}"))" \
    "$(ratio "$km" "$gm" "$z_")" "$(ratio "$(least "${ks[@]}")" "$(least "${gs[@]}")" "$z_")" "$(worst "${ks[@]}" "${gs[@]}")"
fi
for t in "${tasks[@]}"; do
  IFS='|' read -r name ksetup ktimed gsetup gtimed <<<"$t"
  if [ ${#want[@]} -gt 0 ] && [[ ! " ${want[*]} " == *" $name "* ]]; then continue; fi
  ks=(); gs=()
  for ((r = 0; r < ROUNDS; r++)); do
    ks+=("$(run_kalix "$ksetup" "$ktimed")")
    gs+=("$(run_gp "$gsetup" "$gtimed")")
  done
  km=$(median "${ks[@]}"); gm=$(median "${gs[@]}")
  z_=1
  printf '%-10s %-22s %-22s %8s %6s %6s\n' "$name" "$km (${ks[*]})" "$gm (${gs[*]})" \
    "$(ratio "$km" "$gm" "$z_")" "$(ratio "$(least "${ks[@]}")" "$(least "${gs[@]}")" "$z_")" "$(worst "${ks[@]}" "${gs[@]}")"
done
