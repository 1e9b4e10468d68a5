#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test CTest knows there: every library's tests,
# the end-to-end tests, the language tables and every fuzz target over its
# seed corpora. The list comes from the build, so a new test program or fuzz
# target joins by itself. Any sanitizer report, in a test or in a program it
# starts, fails the run.
#
# The tests run one program at a time (its tests in parallel), with the time
# limits of the plain build scaled for the sanitizers. Each program's result
# is kept in build-asan/sanitize/done/, so a run that was stopped resumes
# with the next program; build-asan/sanitize/table.txt holds the table of
# programs, tests, results and sanitizer reports (the reports themselves are
# in build-asan/sanitize/logs/<program>/, the test output next to them).
#
# With clang and its libFuzzer the fuzz targets are fuzzing programs and the
# libraries carry coverage counters. KALIX_FUZZ_RUNS=N then also fuzzes each
# target for N executions (at most KALIX_FUZZ_SECONDS each, default 1800),
# KALIX_FUZZ_JOBS at a time, from a copy of its seeds in
# build-asan/fuzz/<target>/; findings are kept there as crash-*, timeout-*
# and oom-* files and the counts in build-asan/sanitize/fuzz.txt. A target
# that already made N executions without a finding is not fuzzed again.
#
#   KALIX_ASAN_DIR       build folder (build-asan)
#   KALIX_JOBS           parallel jobs of the build and of a program's tests (3)
#   KALIX_ASAN_BUILD     0: use what is built, without configuring or building
#   KALIX_ASAN_TESTS     0: run no tests (to fuzz alone)
#   KALIX_ASAN_FRESH     1: run every program again, not only those without a result
#   KALIX_ASAN_ONLY      regular expression: run only the programs it matches
#   KALIX_TIMEOUT_SCALE  factor on the tests' time limits (4)
#   KALIX_FUZZ_RUNS      executions per fuzz target (0: seeds only)
#   KALIX_FUZZ_SECONDS   time limit per fuzz target (1800)
#   KALIX_FUZZ_JOBS      fuzz targets at a time (3)
#   KALIX_FUZZ_TARGETS   the targets to fuzz, in this order (all)
#   KALIX_FUZZ_FLAGS     more libFuzzer options, e.g. -entropic=0 where its
#                        bookkeeping costs more than the target (fuzz_render3d)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

dir=${KALIX_ASAN_DIR:-build-asan}
jobs=${KALIX_JOBS:-3}
scale=${KALIX_TIMEOUT_SCALE:-4}
fuzz_runs=${KALIX_FUZZ_RUNS:-0}
fuzz_seconds=${KALIX_FUZZ_SECONDS:-1800}
fuzz_jobs=${KALIX_FUZZ_JOBS:-3}

if [ "${KALIX_ASAN_BUILD:-1}" != 0 ]; then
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

  # The sanitizers check buffers and descriptor sets themselves; the
  # library's checked variants (_FORTIFY_SOURCE) would hide calls from them.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" \
        -DKALIX_BUILD_BENCH=OFF -DKALIX_BUILD_FUZZ=ON -DKALIX_FORTIFY=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  # Tools built here run during the build (icons, help data): their leaks
  # at exit are not the build's concern.
  ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" -j"$jobs"
fi

state=$root/$dir/sanitize
if [ "${KALIX_ASAN_FRESH:-0}" = 1 ]; then
  rm -rf "$state/done" "$state/logs"
fi
mkdir -p "$state/done" "$state/logs" "$state/junit"

# The tests' time limits are those of the plain build, which the sanitizers
# slow down several times: scale them in the generated test files, once per
# file (a file the build writes again is scaled again).
python3 - "$root/$dir" "$scale" <<'EOF'
import os, re, sys
mark = '# time limits scaled for the sanitizers\n'
for top, _, files in os.walk(sys.argv[1]):
    for f in files:
        if f != 'CTestTestfile.cmake' and not f.endswith('_tests.cmake'):
            continue
        path = os.path.join(top, f)
        text = open(path).read()
        if text.startswith(mark) or not re.search(r'\bTIMEOUT\b', text):
            continue
        text = re.sub(r'\bTIMEOUT( +)"?(\d+(?:\.\d+)?)"?',
                      lambda m: 'TIMEOUT%s"%d"' % (m.group(1), float(m.group(2)) * float(sys.argv[2])),
                      text)
        open(path, 'w').write(mark + text)
EOF

# The arithmetic library keeps its own stack and leaves through longjmp;
# leaks of the process's last cells at exit are not faults of a run. A
# request beyond what the allocator can give fails as without the sanitizer
# (std::bad_alloc), which the readers turn into a refusal.
asan=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0:allocator_may_return_null=1
ubsan=print_stacktrace=1:halt_on_error=1
export KALIX_FIXTURES=$root/tests/fixtures

# Every test, its number and its program: the first word of its command that
# is a file of the build (a test under xvfb-run names xvfb-run first).
# (Written aside and renamed: a second run, fuzzing alone, may read them.)
ctest --test-dir "$dir" --show-only=json-v1 >"$dir/tests.json.$$"
mv "$dir/tests.json.$$" "$dir/tests.json"
python3 - "$dir/tests.json" "$root/$dir" >"$dir/tests.tsv.$$" <<'EOF'
import json, os, sys
data = json.load(open(sys.argv[1]))
build = sys.argv[2]
for number, t in enumerate(data['tests'], 1):
    cmd = t.get('command') or ['?']
    prog = next((c for c in cmd if c.startswith(build + '/') and os.path.isfile(c)
                 and os.access(c, os.X_OK)), None)
    if prog is None:
        # A script's test: the script.
        prog = cmd[1] if len(cmd) > 1 and 'python' in os.path.basename(cmd[0]) else cmd[0]
    print('%s\t%s\t%d' % (t['name'], os.path.basename(prog), number))
EOF
mv "$dir/tests.tsv.$$" "$dir/tests.tsv"
echo "== $(wc -l <"$dir/tests.tsv") tests of $(cut -f2 "$dir/tests.tsv" | sort -u | wc -l) programs"

status=0
if [ "${KALIX_ASAN_TESTS:-1}" != 0 ]; then
  for prog in $(cut -f2 "$dir/tests.tsv" | sort -u); do
    [ -e "$state/done/$prog" ] && continue
    rm -f "$state/done/$prog.part"
    [ -n "${KALIX_ASAN_ONLY:-}" ] && ! [[ $prog =~ $KALIX_ASAN_ONLY ]] && continue
    numbers=$(awk -F'\t' -v p="$prog" '$2 == p { printf ",%s", $3 }' "$dir/tests.tsv")
    # Reports go to files, one per process, so that those of programs a
    # test starts (the kernel under the notebook, helpers) are seen too.
    logs=$state/logs/$prog
    rm -rf "$logs" "$state/junit/$prog.xml"
    mkdir -p "$logs"
    started=$(date +%s)
    ASAN_OPTIONS=$asan:log_path=$logs/asan UBSAN_OPTIONS=$ubsan:log_path=$logs/ubsan \
      ctest --test-dir "$dir" -j"$jobs" -I "0,0,0$numbers" --output-on-failure \
      --output-junit "$state/junit/$prog.xml" >"$state/logs/$prog.log" 2>&1 </dev/null || true
    # program, tests, passed, skipped, failed, reports, seconds, failed tests
    python3 - "$prog" "$state/junit/$prog.xml" "$logs" "$(($(date +%s) - started))" \
      >"$state/done/$prog.part" <<'EOF'
import os, sys
import xml.etree.ElementTree as ET
prog, junit, logs, secs = sys.argv[1:]
ok, skipped, bad = 0, 0, []
if os.path.exists(junit):
    for case in ET.parse(junit).getroot().iter('testcase'):
        if case.find('failure') is not None:
            bad.append(case.get('name'))
        elif case.find('skipped') is not None or case.get('status') in ('disabled', 'notrun'):
            skipped += 1
        elif case.get('status') in ('run', 'passed'):
            ok += 1
        else:
            bad.append(case.get('name'))
else:
    bad.append('(ctest gave no result)')
print('\t'.join([prog, str(ok + skipped + len(bad)), str(ok), str(skipped), str(len(bad)),
                 str(len(os.listdir(logs))), secs, ' '.join(bad)]))
EOF
    mv "$state/done/$prog.part" "$state/done/$prog"
    cut -f1-7 "$state/done/$prog" | tr '\t' ' '
  done
fi

# The table of every program run so far.
find "$state/done" -type f -exec cat {} + | sort | python3 -c '
import sys
row = "%-30s %6s %6s %7s %6s %7s %7s  %s"
print(row % ("program", "tests", "passed", "skipped", "failed", "reports", "seconds", "failed tests"))
for line in sys.stdin:
    p, n, ok, skip, bad, rep, secs, names = (line.rstrip("\n").split("\t") + [""])[:8]
    names = names.split()
    print(row % (p, n, ok, skip, bad, rep, secs, " ".join(names[:6]) + (" ..." if len(names) > 6 else "")))
' >"$state/table.txt"
echo "== per program (also in $dir/sanitize/table.txt)"
cat "$state/table.txt"
find "$state/done" -type f -exec cat {} + | awk -F'\t' '$5 != 0 || $6 != 0 { bad = 1 } END { exit bad }' || status=1

if [ "$fuzz_runs" -gt 0 ] && grep -q "KALIX_HAVE_LIBFUZZER:INTERNAL=1" "$dir/CMakeCache.txt"; then
  # Each target's seed test names its program and seed folders.
  python3 - "$dir/tests.json" "${KALIX_FUZZ_TARGETS:-}" >"$dir/fuzz.tsv.$$" <<'EOF'
import json, sys
rows = {}
for t in json.load(open(sys.argv[1]))['tests']:
    if t['name'].endswith('_seeds') and 'command' in t:
        cmd = t['command']
        k = cmd.index('-runs=0')
        rows[t['name'][:-6]] = '\t'.join([t['name'][:-6], ' '.join(cmd[:k])] + cmd[k + 1:])
wanted = sys.argv[2].split() or sorted(rows)
for name in wanted:
    if name not in rows:
        sys.exit('no fuzz target ' + name)
    print(rows[name])
EOF
  mv "$dir/fuzz.tsv.$$" "$dir/fuzz.tsv"
  fuzz_one() {
    local name=$1 run=$2
    shift 2
    local out=$root/$dir/fuzz/$name
    mkdir -p "$out/corpus"
    # A finished run of at least as many executions, without a finding.
    if [ -e "$out/log" ] && grep -q "^stat::number_of_executed_units" "$out/log" \
       && ! compgen -G "$out/crash-*" >/dev/null && ! compgen -G "$out/timeout-*" >/dev/null \
       && ! compgen -G "$out/oom-*" >/dev/null; then
      local made
      made=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
      if [ "$made" -ge "$fuzz_runs" ]; then
        printf '%-20s %10s executions  (earlier run)\n' "$name" "$made" | tee -a "$state/fuzz.txt"
        return 0
      fi
    fi
    local rc=0 started tmp
    started=$(date +%s)
    # The targets that write files (help indexes) sync them: on a memory
    # file system that costs nothing.
    tmp=$(mktemp -d -p /dev/shm kalix-fuzz.XXXXXX 2>/dev/null || mktemp -d)
    # shellcheck disable=SC2086
    TMPDIR=$tmp ASAN_OPTIONS=$asan UBSAN_OPTIONS=$ubsan \
      $run -runs="$fuzz_runs" -max_total_time="$fuzz_seconds" -timeout=30 -max_len=16384 \
      -print_final_stats=1 ${KALIX_FUZZ_FLAGS:-} -artifact_prefix="$out/" "$out/corpus" "$@" >"$out/log" 2>&1 || rc=$?
    rm -rf "$tmp"
    local execs
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
    local note=
    [ "${execs:-0}" -ge "$fuzz_runs" ] || note="  (time limit before $fuzz_runs)"
    printf '%-20s %10s executions  %6s s  exit %s%s\n' "$name" "${execs:-?}" \
      "$(($(date +%s) - started))" "$rc" "$note" | tee -a "$state/fuzz.txt"
    return $rc
  }
  echo "== fuzzing: $fuzz_runs executions per target"
  fuzz_status=0
  running=0
  while IFS=$'\t' read -r name run seeds; do
    if [ "$running" -ge "$fuzz_jobs" ]; then
      wait -n || fuzz_status=1
      running=$((running - 1))
    fi
    # shellcheck disable=SC2086
    fuzz_one "$name" "$run" $seeds </dev/null &
    running=$((running + 1))
  done <"$dir/fuzz.tsv"
  while [ "$running" -gt 0 ]; do
    wait -n || fuzz_status=1
    running=$((running - 1))
  done
  [ "$fuzz_status" = 0 ] || status=1
fi

if compgen -G "$state/logs/*/*" >/dev/null; then
  echo "== sanitizer reports"
  for f in "$state"/logs/*/*; do
    echo "-- $f"
    head -60 "$f"
  done
fi
if [ "$status" != 0 ]; then
  echo "== failed: see $dir/sanitize/logs/<program>.log"
  grep -h -A3 "Failed\|Timeout\|\*\*\*Exception" "$state"/logs/*.log 2>/dev/null | head -60 || true
fi
exit $status
