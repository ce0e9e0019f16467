#!/usr/bin/env bash
# Configures build/PRESET with its preset: scripts/configure.sh PRESET [CMAKE OPTION...]
# A folder configured earlier with another generator (the presets once used Makefiles) is
# configured afresh: cmake makes its CMakeCache.txt and CMakeFiles/ again and leaves every other
# file in the folder as it is, such as the server folder build/run/server and its levels.json.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$#" -lt 1 ]; then
  echo "usage: scripts/configure.sh PRESET [CMAKE OPTION...]" >&2
  exit 2
fi
preset="$1"
shift

fresh=()
cache="build/$preset/CMakeCache.txt"
if [ -f "$cache" ]; then
  generator="$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")"
  if [ -n "$generator" ] && [ "$generator" != Ninja ]; then
    echo "configure: build/$preset was configured for $generator; configuring it afresh for Ninja" >&2
    fresh=(--fresh)
  fi
fi
exec cmake --preset "$preset" "${fresh[@]}" "$@"
