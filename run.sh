#!/usr/bin/env bash
# Installs what is missing, builds the kernel and starts it at a terminal
# with the project's system library. Further arguments go to kalix.
set -euo pipefail
cd "$(dirname "$0")"
root="$(pwd)"

if [ "${1:-}" = "--gui" ]; then
  echo "run.sh: the notebook is not built yet" >&2
  exit 1
fi

if [ "${KALIX_SKIP_DEPS:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target kalix

exec build/bin/kalix -l "$root/lib" "$@"
