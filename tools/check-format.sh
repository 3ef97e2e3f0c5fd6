#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format; prints the files that do
# not. `tools/check-format.sh --fix` formats them in place instead.
# CLANG_FORMAT names the formatter (default clang-format-14, Debian's).
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
command -v "$formatter" >/dev/null || { echo "check-format: $formatter not found (apt-get install clang-format-14)" >&2; exit 2; }

# The tracked sources (and untracked ones git does not ignore), or every
# source below src tests bench tools fuzz outside a git checkout.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
    'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
else
  mapfile -d '' files < <(find src tests bench tools fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
[[ ${#files[@]} -gt 0 ]] || exit 0

if [[ ${1:-} == --fix ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 4 "$formatter" -i --style=file
  exit 0
fi

# One formatter run per batch; each file that would change is named once.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 50 -P 4 "$formatter" --style=file --dry-run --Werror 2>&1 |
  sed -nE 's/^([^:]+):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/\1/p' | sort -u)
if [[ ${#bad[@]} -gt 0 ]]; then
  printf 'not formatted: %s\n' "${bad[@]}" >&2
  echo "check-format: ${#bad[@]} file(s); tools/check-format.sh --fix formats them" >&2
  exit 1
fi
