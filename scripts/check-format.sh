#!/usr/bin/env bash
# Fails when a front-end source differs from what SRC/.clang-format makes of
# it: SRC and every front-end folder beside it (the others link to that file
# as their .clang-format, so editors format them alike).
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format)
folders=(SRC LUMO NBCONV SRCHIDX)
find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 -n40 -P"$(nproc 2>/dev/null || echo 2)" "$fmt" --style=file:SRC/.clang-format \
    --dry-run --Werror
echo "front-end sources formatted (${folders[*]})"
