#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and fuzzes levels.json for a bounded time.
# Fails when the fuzzer finds a crash, a leak, a timeout or an out-of-memory input.
#
# The run works on a copy of the seed corpus inside the build folder and never writes into the
# repository. Environment:
#   QM_FUZZ_SECONDS  total fuzzing time (default 60)
#   QM_FUZZ_JOBS     parallel fuzzing processes (default 1); with more than one, each process
#                    runs for QM_FUZZ_SECONDS and they share the working corpus
#   QM_FUZZ_KEEP     1: go on from the working corpus an earlier run left (default: start from
#                    the seed corpus alone)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${QM_FUZZ_SECONDS:-60}"
jobs="${QM_FUZZ_JOBS:-1}"
build=build/fuzz
work="$build/fuzz-work"

scripts/configure.sh fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target config_fuzzer >/dev/null
fuzzer="$PWD/$build/fuzz/config_fuzzer"

# Each fuzzing process keeps its server folder below TMPDIR, in memory where possible since
# levels.json is rewritten for every input; whatever a crashed process leaves goes with it.
scratch="$(mktemp -d /dev/shm/qm-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

corpus="$work/config-corpus"
artifacts="$work/artifacts"
[ "${QM_FUZZ_KEEP:-0}" = 1 ] || rm -rf "$corpus"
rm -rf "$artifacts"
mkdir -p "$corpus" "$artifacts"
cp -p fuzz/corpus/config/* "$corpus/"

# Saved reproducers of earlier findings must stay fixed.
shopt -s nullglob
regressions=(fuzz/regressions/config/*)
if ((${#regressions[@]})); then
  "$fuzzer" "${regressions[@]}" >"$work/regressions.log" 2>&1 || {
    cat "$work/regressions.log"
    echo "fuzz: a saved reproducer fails again"
    exit 1
  }
fi

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$PWD/$artifacts/" -dict="$PWD/fuzz/config.dict")
status=0
if ((jobs > 1)); then
  # Each process logs to fuzz-<n>.log in the current folder; the parent repeats those logs.
  rm -f "$work"/fuzz-*.log
  (cd "$work" && "$fuzzer" "${options[@]}" -jobs="$jobs" -workers="$jobs" "$PWD/config-corpus") \
    >"$work/fuzz.log" 2>&1 || status=$?
else
  "$fuzzer" "${options[@]}" "$corpus" >"$work/fuzz.log" 2>&1 || status=$?
fi

findings=("$artifacts"/*)
if ((status != 0 || ${#findings[@]})); then
  grep -a -E "violation|ERROR|SUMMARY|==[0-9]+==" "$work/fuzz.log" | head -40 || true
  echo "fuzz: config_fuzzer failed (exit $status); log $work/fuzz.log; inputs:"
  printf '  %s\n' "${findings[@]}"
  exit 1
fi
grep -a -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$work/fuzz.log" || true
echo "fuzz: no findings in ${seconds}s x ${jobs} (corpus $(find "$corpus" -type f | wc -l) files in $corpus)"
