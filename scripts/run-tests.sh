#!/usr/bin/env bash
# Builds and runs every test: the suite on the optimised build, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded reload test under
# ThreadSanitizer, the Windows build's suite under Wine (with the optimised build's end-to-end
# programs driving server-sim.exe), then the short checks (fuzzing, memcheck, the reader's bounds,
# the release packages unpacked and run). Each step's time is printed as it ends, the total last.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"

# phase NAME COMMAND...: runs COMMAND, then prints how long it took ("-- NAME: 83 s"). A failing
# command stops the script as any other does.
phase() {
  local name="$1" started="$SECONDS"
  shift
  "$@"
  echo "-- $name: $((SECONDS - started)) s"
}
# quiet COMMAND...: COMMAND with its standard output discarded.
quiet() {
  "$@" >/dev/null
}

phase install-deps scripts/install-deps.sh test

echo "== tests (optimised build)"
phase "default configure" quiet scripts/configure.sh default
phase "default build" cmake --build --preset default -j "$jobs"
phase "default test" ctest --preset default -j "$jobs"

echo "== tests (address and undefined-behaviour sanitizers)"
phase "sanitize configure" quiet scripts/configure.sh sanitize
phase "sanitize build" cmake --build --preset sanitize -j "$jobs"
phase "sanitize test" ctest --preset sanitize -j "$jobs"

echo "== two threads: reload against rolls, logging (thread sanitizer)"
phase "tsan configure" quiet scripts/configure.sh tsan
phase "tsan build" cmake --build --preset tsan -j "$jobs" --target plugin_tests
phase "tsan test" ctest --preset tsan -R '^(console_commands_reload_test\.reload_and_roll_on_two_threads|plugin_log_test\.two_threads_log_one_line_at_a_time_through_one_logger)$'

echo "== tests (Windows build under Wine)"
phase "windows configure" quiet scripts/configure.sh windows
phase "windows build" cmake --build --preset windows -j "$jobs"
phase "windows test" ctest --preset windows -j "$jobs"

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $(basename "$check" .sh)"
  phase "$(basename "$check" .sh)" "$check"
done
echo "== all tests passed"
echo "-- total: $SECONDS s"
