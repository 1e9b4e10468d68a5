#!/usr/bin/env bash
# Fateman's polynomial products in kalix against FLINT's fmpz_mpoly_mul and
# gp, in one run: each task runs ROUNDS times (default 3) in each program,
# alternately, each in a fresh process; the table gives the median times
# (ms, processor time of the product) and kalix/FLINT beside kalix/gp.
# FLINT (libflint-dev) is a benchmark reference only, never a dependency of
# the kernel; bench/flint-fateman.c is compiled into a temporary folder.
#   bench/compare-flint.sh [kalix-binary]
# Environment: as bench/compare-gp.sh, and CC.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
set -- "${1:-${KALIX:-$root/build/bin/kalix}}"
# shellcheck source=compare-gp.sh
source "$root/bench/compare-gp.sh"

if [ ! -f /usr/include/flint/fmpz_mpoly.h ]; then
  echo "compare-flint: no FLINT (apt-get install libflint-dev)" >&2; exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"${CC:-cc}" -O2 -o "$tmp/flint-fateman" "$root/bench/flint-fateman.c" -lflint -lgmp

run_flint() {  # variables -> ms
  local v
  v=$("$tmp/flint-fateman" "$1" | sed -n 's/^FLT \([0-9][0-9]*\).*/\1/p')
  echo "${v:-NA}"
}

printf '%-9s %8s %8s %8s %12s %9s\n' task "kalix ms" "FLINT ms" "gp ms" kalix/FLINT kalix/gp
for t in "${tasks[@]}"; do
  IFS='|' read -r name ksetup ktimed gsetup gtimed <<<"$t"
  case "$name" in fateman3) vars=3 ;; fateman4) vars=4 ;; *) continue ;; esac
  ks=(); fs=(); gs=()
  for ((r = 0; r < ROUNDS; r++)); do
    ks+=("$(run_kalix "$ksetup" "$ktimed")")
    fs+=("$(run_flint "$vars")")
    gs+=("$(run_gp "$gsetup" "$gtimed")")
  done
  km=$(median "${ks[@]}"); fm=$(median "${fs[@]}"); gm=$(median "${gs[@]}")
  printf '%-9s %8s %8s %8s %12s %9s\n' "$name" "$km" "$fm" "$gm" "$(ratio "$km" "$fm")" "$(ratio "$km" "$gm")"
done
