#!/usr/bin/env bash
# Installs what is missing, builds the kernel and starts it at a terminal
# with the project's system library and its help. Further arguments go to
# kalix; with --gui it builds and starts the notebook front end instead.
set -euo pipefail
cd "$(dirname "$0")"
root="$(pwd)"

gui=0
if [ "${1:-}" = "--gui" ]; then
  gui=1
  shift
fi

if [ "${KALIX_SKIP_DEPS:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi

jobs=$(nproc 2>/dev/null || echo 2)
# A configured tree configures itself again when a build file changes.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ "$gui" = 1 ]; then
  cmake --build build -j"$jobs" --target kalix kalix-pro-ui
  exec build/stage/linux/bin/kalix-pro-ui "$@"
fi
# The Scilab link's module too, where this machine builds it: the build makes
# it in build/modules/numlink with its Scilab gateway, and -m names that
# folder so that loadmod("numlink") finds it.
targets=(kalix kalix-help)
modules=()
if cmake --build build --target help 2>/dev/null | grep '^numlink:' >/dev/null; then
  targets+=(numlink)
  modules=(-m "$root/build/modules/numlink")
fi
cmake --build build -j"$jobs" --target "${targets[@]}"

exec build/bin/kalix -l "$root/lib" -h "$root/build/stage/share/doc/ascii" "${modules[@]}" "$@"
