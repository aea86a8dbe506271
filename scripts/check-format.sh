#!/usr/bin/env bash
# Fails when a C++ file tracked by git is not formatted as .clang-format describes, naming the
# files. With --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
  grep -E '^[^ ].*:[0-9]+:[0-9]+: (error|warning):' <<<"$report" | cut -d: -f1 | sort -u |
    sed 's/^/  not formatted: /' | head -n 40
  echo "check-format: run 'bash scripts/check-format.sh --fix' and commit the result"
  exit 1
fi
