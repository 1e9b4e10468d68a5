#!/usr/bin/env bash
# Builds the kernel, its unit tests, the language tables, the end-to-end
# tests, the front-end libraries' tests and the fuzz targets with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# them, the fuzz targets over their seed corpora. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${KALIX_ASAN_DIR:-build-asan}
jobs=${KALIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKALIX_BUILD_BENCH=OFF -DKALIX_BUILD_FUZZ=ON \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

programs=(test_kxstore test_kxarith test_kxlang test_kxio test_kxpoly test_kxbuiltins
          test_kxmain test_lang test_e2e_kalix kalix
          test_kxshared test_kxclient test_kxmath test_kxsheet test_kxnotebook)
fuzzers=(fuzz_kernparser:kernparser fuzz_savefile:savefile fuzz_xmsg:xmsg fuzz_tmplfile:tmplfile
         fuzz_mathcontent:mathcontent fuzz_mathxml:mathxml fuzz_sheetxml:sheetxml
         fuzz_settings:settings fuzz_pqnimport:pqnimport
         fuzz_helpfile:helpfile fuzz_helpindex:helpindex)
cmake --build "$dir" -j"$jobs" --target "${programs[@]}" "${fuzzers[@]%%:*}"

# The arithmetic library keeps its own stack and leaves through longjmp;
# leaks of the process's last cells at exit are not faults of a run.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export KALIX_FIXTURES=$PWD/tests/fixtures
# The front-end tests draw without a display.
export QT_QPA_PLATFORM=offscreen

status=0
for p in "${programs[@]}"; do
  [ "$p" = kalix ] && continue
  bin=$(find "$dir/tests" -type f -name "$p" | head -1)
  echo "== $p"
  if ! "$bin" --gtest_brief=1 >"$dir/$p.log" 2>&1; then
    status=1
    tail -40 "$dir/$p.log"
  fi
done
for f in "${fuzzers[@]}"; do
  name=${f%%:*}
  echo "== $name"
  if ! "$dir/tests/fuzz/$name" "tests/fuzz/corpus/${f#*:}" >"$dir/$name.log" 2>&1; then
    status=1
    tail -40 "$dir/$name.log"
  fi
done
exit $status
