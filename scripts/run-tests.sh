#!/usr/bin/env bash
# Builds and runs every test: the suite on the optimised build, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded reload test under
# ThreadSanitizer, the Windows build's suite under Wine (with the optimised build's end-to-end
# programs driving server-sim.exe), then the short checks (fuzzing, memcheck, the reader's bounds,
# the release packages unpacked and run).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"
scripts/install-deps.sh test

echo "== tests (optimised build)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== tests (address and undefined-behaviour sanitizers)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== two threads: reload against rolls, logging (thread sanitizer)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target plugin_tests
ctest --preset tsan -R '^(console_commands_reload_test\.reload_and_roll_on_two_threads|plugin_log_test\.two_threads_log_one_line_at_a_time_through_one_logger)$'

echo "== tests (Windows build under Wine)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $(basename "$check" .sh)"
  "$check"
done
echo "== all tests passed"
