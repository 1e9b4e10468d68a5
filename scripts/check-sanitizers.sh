#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test CTest knows there: every library's tests,
# the end-to-end tests, the language tables and every fuzz target over its
# seed corpora. The list comes from the build, so a new test program or fuzz
# target joins by itself. Any sanitizer report, in a test or in a program it
# starts, fails the run; the result is told per test program.
#
# With clang and its libFuzzer the fuzz targets are fuzzing programs and the
# libraries carry coverage counters. KALIX_FUZZ_RUNS=N then also fuzzes each
# target for N executions (at most KALIX_FUZZ_SECONDS each, default 1800),
# three at a time, from a copy of its seeds in build-asan/fuzz/<target>/;
# findings are kept there as crash-*, timeout-* and oom-* files.
#
#   KALIX_ASAN_DIR   build folder (build-asan)
#   KALIX_JOBS       parallel jobs of the build and the tests (3)
#   KALIX_FUZZ_RUNS  executions per fuzz target (0: seeds only)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

dir=${KALIX_ASAN_DIR:-build-asan}
jobs=${KALIX_JOBS:-3}
fuzz_runs=${KALIX_FUZZ_RUNS:-0}
fuzz_seconds=${KALIX_FUZZ_SECONDS:-1800}

if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null; then
  export CC=clang CXX=clang++
fi
sanitize=address,undefined
if "${CXX:-c++}" --version 2>/dev/null | grep -q clang; then
  # Coverage counters for libFuzzer; harmless where it does not run.
  sanitize=$sanitize,fuzzer-no-link
fi
flags="-fsanitize=$sanitize -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Line tables are enough for the reports' stacks and halve the build.
opt="-O1 -gline-tables-only -DNDEBUG"
[[ "${CXX:-c++}" == *clang* ]] || opt="-O1 -g1 -DNDEBUG"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" \
      -DKALIX_BUILD_BENCH=OFF -DKALIX_BUILD_FUZZ=ON \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$dir" -j"$jobs"

# Reports go to files, one per process, so that those of programs a test
# starts (the kernel under the notebook, helpers) are seen too.
logs=$root/$dir/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"
# The arithmetic library keeps its own stack and leaves through longjmp;
# leaks of the process's last cells at exit are not faults of a run. A
# request beyond what the allocator can give fails as without the sanitizer
# (std::bad_alloc), which the readers turn into a refusal.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0:allocator_may_return_null=1:log_path=$logs/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan
export KALIX_FIXTURES=$root/tests/fixtures

# Every test and the program it runs: the first word of its command that is
# a file of the build (a test under xvfb-run names xvfb-run first).
ctest --test-dir "$dir" --show-only=json-v1 >"$dir/tests.json"
python3 - "$dir/tests.json" "$root/$dir" >"$dir/tests.tsv" <<'EOF'
import json, os, sys
data = json.load(open(sys.argv[1]))
build = sys.argv[2]
for t in data['tests']:
    cmd = t.get('command') or ['?']
    prog = next((c for c in cmd if c.startswith(build + '/') and os.path.isfile(c)
                 and os.access(c, os.X_OK)), None)
    if prog is None:
        # A script's test: the script.
        prog = cmd[1] if len(cmd) > 1 and 'python' in os.path.basename(cmd[0]) else cmd[0]
    print('%s\t%s' % (t['name'], os.path.basename(prog)))
EOF
echo "== $(wc -l <"$dir/tests.tsv") tests of $(cut -f2 "$dir/tests.tsv" | sort -u | wc -l) programs"

status=0
ctest --test-dir "$dir" -j"$jobs" --timeout 1800 --output-junit "$root/$dir/tests.xml" \
      >"$dir/ctest.log" 2>&1 || status=1

# One line per program: tests passed, failed, and which failed.
python3 - "$dir/tests.tsv" "$dir/tests.xml" <<'EOF' || status=1
import sys, collections
import xml.etree.ElementTree as ET
prog = dict(line.rstrip('\n').split('\t') for line in open(sys.argv[1]))
res = collections.defaultdict(lambda: [0, []])
for case in ET.parse(sys.argv[2]).getroot().iter('testcase'):
    name = case.get('name')
    p = prog.get(name, name)
    bad = case.get('status') not in ('run', 'passed') or case.find('failure') is not None
    if bad:
        res[p][1].append(name)
    else:
        res[p][0] += 1
failed = False
for p in sorted(res):
    ok, bad = res[p]
    print('%-32s %5d passed %3d failed%s' % (p, ok, len(bad), (': ' + ' '.join(bad[:8])) if bad else ''))
    failed = failed or bool(bad)
sys.exit(1 if failed else 0)
EOF

fuzz_status=0
if [ "$fuzz_runs" -gt 0 ] && grep -q "KALIX_HAVE_LIBFUZZER:INTERNAL=1" "$dir/CMakeCache.txt"; then
  # Each target's seed test names its program and seed folders.
  python3 - "$dir/tests.json" >"$dir/fuzz.tsv" <<'EOF'
import json, sys
for t in json.load(open(sys.argv[1]))['tests']:
    if t['name'].endswith('_seeds'):
        cmd = t['command']
        k = cmd.index('-runs=0')
        print('\t'.join([t['name'][:-6], ' '.join(cmd[:k])] + cmd[k + 1:]))
EOF
  fuzz_one() {
    local name=$1 run=$2
    shift 2
    local out=$root/$dir/fuzz/$name
    mkdir -p "$out/corpus"
    local rc=0
    # shellcheck disable=SC2086
    ASAN_OPTIONS=${ASAN_OPTIONS%%:log_path=*} UBSAN_OPTIONS=${UBSAN_OPTIONS%%:log_path=*} \
      $run -runs="$fuzz_runs" -max_total_time="$fuzz_seconds" -timeout=30 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" "$@" >"$out/log" 2>&1 || rc=$?
    local execs
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
    printf '%-20s %10s executions  exit %s\n' "$name" "${execs:-?}" "$rc"
    return $rc
  }
  echo "== fuzzing: $fuzz_runs executions per target"
  pids=()
  while IFS=$'\t' read -r name run seeds; do
    # shellcheck disable=SC2086
    fuzz_one "$name" "$run" $seeds &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait "${pids[0]}" || fuzz_status=1
      pids=("${pids[@]:1}")
    fi
  done <"$dir/fuzz.tsv"
  for p in "${pids[@]}"; do wait "$p" || fuzz_status=1; done
  [ "$fuzz_status" = 0 ] || status=1
fi

if compgen -G "$logs/*" >/dev/null; then
  status=1
  echo "== sanitizer reports"
  for f in "$logs"/*; do
    echo "-- $f"
    head -60 "$f"
  done
fi
[ "$status" = 0 ] || { echo "== failed: see $dir/ctest.log"; grep -A3 "Failed\|Timeout\|\*\*\*Exception" "$dir/ctest.log" | head -60; }
exit $status
