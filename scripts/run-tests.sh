#!/usr/bin/env bash
# Builds and runs every test: the suite on the optimised build, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded reload test under
# ThreadSanitizer, the Windows build's suite under Wine (with the optimised build's end-to-end
# programs driving server-sim.exe), then the short checks (fuzzing, memcheck, the reader's bounds,
# the release packages unpacked and run). Each step's time and CPU time are printed as it ends,
# the total last.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"

# cpu_seconds VARIABLE: sets VARIABLE to the CPU time of every command this shell has waited
# for, in seconds (Linux's cutime and cstime of the shell, fields 16 and 17 of /proc/PID/stat). It
# sets a variable rather than printing: a command substitution would read the subshell's own.
ticks="$(getconf CLK_TCK)"
cpu_seconds() {
  local stat
  read -r stat <"/proc/$BASHPID/stat"
  read -r -a stat <<<"${stat##*) }"  # the fields after the program's name, from field 3 on
  printf -v "$1" '%s' $(((stat[13] + stat[14]) / ticks))
}

# phase NAME COMMAND...: runs COMMAND, then prints how long it took and the CPU time its
# processes used ("-- default build: 83 s, CPU 160 s": 2 cores busy throughout). A failing
# command stops the script as any other does.
phase() {
  local name="$1" started="$SECONDS" cpu_before cpu_after
  shift
  cpu_seconds cpu_before
  "$@"
  cpu_seconds cpu_after
  echo "-- $name: $((SECONDS - started)) s, CPU $((cpu_after - cpu_before)) s"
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
phase "tsan build" cmake --build --preset tsan -j "$jobs" --target plugin_threaded_tests
phase "tsan test" ctest --preset tsan -R '^(console_commands_reload_test\.reload_and_roll_on_two_threads|plugin_log_test\.two_threads_log_one_line_at_a_time_through_one_logger)$'

echo "== tests (Windows build under Wine)"
phase "windows configure" quiet scripts/configure.sh windows
phase "windows build" cmake --build --preset windows -j "$jobs"
phase "windows test" ctest --preset windows -j "$jobs"

# The checks, one after another, but for the fuzzing check: after its build it fuzzes for a set
# time in one process, which keeps one core busy and leaves the others idle. It runs beside the
# others, which run at the lowest priority meanwhile so that the fuzzer has its core as when it
# ran alone; its output is shown whole when it ends. The reader's bounds check times its reads,
# so it runs before the fuzzer starts.
beside=scripts/checks/fuzz.sh
beside_files="$(mktemp -d)"
beside_pid=""
# A check that fails ends the script: the fuzzing check, in a process group of its own, ends too.
trap '[ -z "$beside_pid" ] || kill -TERM -- "-$beside_pid" 2>/dev/null || true; rm -rf "$beside_files"' EXIT
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  name="$(basename "$check" .sh)"
  if [ "$check" = "$beside" ]; then
    continue
  fi
  if [ "$name" = config_bounds ] || [ ! -e "$beside" ]; then
    echo "== $name"
    phase "$name" "$check"
    continue
  fi
  if [ -z "$beside_pid" ]; then
    # Started from a subshell that ends at once, so that this shell never waits for it and the
    # CPU time of each phase here stays that phase's own; its status comes back in a file.
    (
      setsid bash -c "trap 'echo \$? >\"$beside_files/status\"' EXIT; set -euo pipefail
                      $(declare -f cpu_seconds phase); ticks=$ticks
                      phase $(basename "$beside" .sh) $beside" >"$beside_files/log" 2>&1 &
      echo "$!" >"$beside_files/pid"
    )
    beside_pid="$(cat "$beside_files/pid")"
  fi
  echo "== $name"
  phase "$name" nice -n 19 "$check"
done
if [ -n "$beside_pid" ]; then
  tail --pid="$beside_pid" -f /dev/null
  beside_pid=""
  echo "== $(basename "$beside" .sh)"
  cat "$beside_files/log"
  status="$(cat "$beside_files/status" 2>/dev/null || echo 1)"
  [ "$status" -eq 0 ] || exit "$status"
fi
echo "== all tests passed"
echo "-- total: $SECONDS s"
