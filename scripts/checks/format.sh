#!/usr/bin/env bash
# Checks that every tracked C++ file (*.h, *.cpp) is laid out as .clang-format says; changes
# nothing. Lists the files that differ and fails. To fix them: clang-format-14 -i <files>.
set -euo pipefail
cd "$(dirname "$0")/../.."

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then
    formatter="$candidate"
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "format: clang-format is not installed (Debian 12: apt-get install clang-format-14)" >&2
  exit 1
fi

if ! files="$(git ls-files -- '*.h' '*.cpp')"; then
  echo "format: needs a git checkout to list the tracked files" >&2
  exit 1
fi

differ=()
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if ! "$formatter" --style=file "$file" | cmp -s "$file" -; then
    differ+=("$file")
  fi
done <<<"$files"

if [ "${#differ[@]}" -gt 0 ]; then
  echo "format: ${#differ[@]} file(s) differ from .clang-format ($formatter):"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "format: every file matches .clang-format ($formatter)"
