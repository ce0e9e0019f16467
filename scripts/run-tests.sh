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
# processes used ("-- default build: 83 s, CPU 160 s": 2 cores busy throughout). COMMAND runs in
# a subshell of its own, which reads the CPU time of its own children alone: a check running
# beside (below) is this shell's child, not the phase's. A failing command stops the script as
# any other does.
phase() {
  local name="$1" started="$SECONDS"
  shift
  (
    "$@"
    cpu_seconds cpu
    echo "-- $name: $((SECONDS - started)) s, CPU $cpu s"
  )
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
# ran alone (in the same session, so that they share one scheduling group), and its output is
# shown whole when it ends. The reader's bounds check times its reads, so it runs first, alone.
timed=scripts/checks/config_bounds.sh
beside=scripts/checks/fuzz.sh
if [ -e "$timed" ]; then
  echo "== $(basename "$timed" .sh)"
  phase "$(basename "$timed" .sh)" "$timed"
fi

beside_pid=""
beside_log=""
# end_tree PID: sends SIGTERM to PID and to every process below it, then waits up to 10 s for
# each to end, so that their own clean-up is done before this script ends (a terminal closing
# then would cut it short).
end_tree() {
  local process child stat waited running
  local -a tree=("$1")
  for ((process = 0; process < ${#tree[@]}; ++process)); do
    for child in $(cat /proc/"${tree[process]}"/task/*/children 2>/dev/null); do tree+=("$child"); done
  done
  kill -TERM "${tree[@]}" 2>/dev/null || true
  for ((waited = 0; waited < 100; ++waited)); do
    running=0
    for process in "${tree[@]}"; do
      read -r stat 2>/dev/null <"/proc/$process/stat" || continue  # ended and gone
      stat="${stat##*) }"
      [ "${stat%% *}" = Z ] || running=1  # a zombie has ended too
    done
    [ "$running" = 1 ] || return 0
    sleep 0.1
  done
}
# show_beside REASON: shows the fuzzing check's output, with REASON where the run ended first.
show_beside() {
  echo "== $(basename "$beside" .sh)${1:+ ($1)}"
  cat "$beside_log"
}
# On the way out after a failure, the fuzzing check is ended if it still runs, and what it printed
# is shown: it may hold a finding of its own.
stop_beside() {
  local running reason status=0
  [ -n "$beside_pid" ] || return 0
  # Only while the shell counts it among its running jobs is the process id still the check's.
  for running in $(jobs -rp); do
    if [ "$running" = "$beside_pid" ]; then
      end_tree "$beside_pid"
      reason="stopped: the run failed before it ended"
    fi
  done
  wait "$beside_pid" 2>/dev/null || status=$?
  beside_pid=""
  show_beside "${reason:-it ended with status $status}"
}
trap 'stop_beside; [ -z "$beside_log" ] || rm -f "$beside_log"' EXIT
if [ -e "$beside" ]; then
  beside_log="$(mktemp)"
  phase "$(basename "$beside" .sh)" "$beside" >"$beside_log" 2>&1 &
  beside_pid=$!
fi

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  [ "$check" != "$timed" ] && [ "$check" != "$beside" ] || continue
  echo "== $(basename "$check" .sh)"
  phase "$(basename "$check" .sh)" nice -n 19 "$check"
done
if [ -n "$beside_pid" ]; then
  status=0
  wait "$beside_pid" || status=$?
  beside_pid=""
  show_beside ""
  [ "$status" -eq 0 ] || exit "$status"
fi
echo "== all tests passed"
echo "-- total: $SECONDS s"
