#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

if [ "${KALIX_SKIP_DEPS:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
# Configuring and building again does nothing: generated files are written
# only when their content changes. (A dry run cannot tell: the check of the
# globbed folders always looks like work to it.)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
again=$(cmake --build build 2>&1)
if ! grep -q "^ninja: no work to do" <<<"$again"; then
  echo "test.sh: the second build did work:" >&2
  echo "$again" | head -20 >&2
  exit 1
fi
cd build
ctest --output-on-failure -j"$jobs" --timeout 600
