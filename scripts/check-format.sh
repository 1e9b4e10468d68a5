#!/usr/bin/env bash
# Fails when a front-end source differs from what SRC/.clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format)
find SRC \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 -n40 -P"$(nproc 2>/dev/null || echo 2)" "$fmt" --dry-run --Werror
echo "front-end sources formatted"
