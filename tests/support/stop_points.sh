#!/usr/bin/env bash
# Runs a program once for every system call it makes on the files of its folder, stopping it by a
# signal right after that call, or making that call fail, and checks the folder after each run.
#
#   stop_points.sh --setup SH --check SH [--calls LIST] [--signals LIST] [--errors LIST]
#                  [--tolerated LIST] -- PROGRAM ARGS...
#
# The program runs under strace, in a new empty folder made by --setup, with that folder as its
# current directory. A first run, unhurt, counts the calls of each kind in LIST (default: the
# calls that open, read, write, flush, stat, link, rename and remove files): those on the folder's
# files are the points, that is those naming a relative path and those on a descriptor opened by
# one (a close only where it was opened for writing: a failed close of a file read changes
# nothing).
# Then each point once per signal of --signals, delivered right after the call returns (blocked
# signals when the program unblocks them), and once per error of --errors, the call failing with
# it instead of running (not for the calls in --tolerated, whose failure the program is meant to
# go past).
#
# After each run --check runs in the folder, with STOP_POINT ("clean", "rename #1 SIGINT", "write
# #3 EIO"), STATUS (the exit status, 128 + N for signal N), OUT and ERR (files holding the
# program's standard output and error) and TRACE (strace's record of the calls of LIST) in its
# environment; it fails (its output the reason) where the folder is not as it must be.
#
# Exit status: 0 every check held, 1 a check failed, 2 bad usage, 77 strace cannot trace here (the
# test is skipped: install the Debian package strace).
set -euo pipefail

setup=""
check=""
calls="openat,open,creat,read,write,fsync,fdatasync,fstat,newfstatat,fchmod,fchown,link,linkat,rename,renameat,renameat2,unlink,unlinkat,close"
signals="SIGINT"
errors=""
tolerated=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    --setup) setup="$2"; shift 2 ;;
    --check) check="$2"; shift 2 ;;
    --calls) calls="$2"; shift 2 ;;
    --signals) signals="$2"; shift 2 ;;
    --errors) errors="$2"; shift 2 ;;
    --tolerated) tolerated="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "stop_points: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [ -z "$setup" ] || [ -z "$check" ] || [ "$#" -eq 0 ]; then
  echo "usage: stop_points.sh --setup SH --check SH [--calls LIST] [--signals LIST]" \
       "[--errors LIST] [--tolerated LIST] -- PROGRAM ARGS..." >&2
  exit 2
fi
if ! command -v strace >/dev/null; then
  echo "stop_points: strace is not installed (Debian package strace); skipped" >&2
  exit 77
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/stop-points-XXXXXX")
trap 'rm -rf "$base"' EXIT
if ! strace -qq -o "$base/probe" -e trace=none true >"$base/probe.err" 2>&1; then
  echo "stop_points: strace cannot trace here: $(head -c 300 "$base/probe.err"); skipped" >&2
  exit 77
fi
runs=0
failed=0

# One run: a new folder set up, the program under strace with `strace_args`, then the check.
# Leaves the trace in $base/trace.$runs.
run_once() {
  local label="$1"
  shift
  runs=$((runs + 1))
  local folder="$base/run.$runs"
  mkdir "$folder"
  if ! (cd "$folder" && bash -c "$setup") >"$base/setup.out" 2>&1; then
    echo "stop_points: the setup failed: $(head -c 300 "$base/setup.out")" >&2
    exit 2
  fi
  local status=0
  # The shell's own word on a run a signal ended goes to a file of its own.
  {
    (cd "$folder" && exec strace -qq -o "$base/trace.$runs" -e trace="$calls" "$@" -- "${program[@]}") \
      >"$base/out.$runs" 2>"$base/err.$runs" || status=$?
  } 2>>"$base/shell.log"
  if ! (cd "$folder" && STOP_POINT="$label" STATUS="$status" OUT="$base/out.$runs" \
          ERR="$base/err.$runs" TRACE="$base/trace.$runs" bash -c "$check") \
         >"$base/check.out" 2>&1; then
    failed=$((failed + 1))
    echo "FAILED $label: status $status: $(tr '\n' ' ' <"$base/check.out" | head -c 600)"
  fi
  rm -rf "$folder"
}

program=("$@")
run_once clean
clean_trace="$base/trace.$runs"

# The points: "call k" for the k-th call of its kind that is on the folder's files.
points=$(awk -v calls="$calls" '
  BEGIN { n = split(calls, list, ","); for (i = 1; i <= n; ++i) wanted[list[i]] = 1 }
  {
    if (!match($0, /^[a-z0-9_]+\(/)) next
    call = substr($0, 1, RLENGTH - 1)
    if (!(call in wanted)) next
    count[call]++
    args = substr($0, RLENGTH + 1)
    on_folder = 0
    result = $0; sub(/.*\) += /, "", result); sub(/ .*/, "", result)
    if (call ~ /^(open|openat|creat|link|linkat|rename|renameat|renameat2|unlink|unlinkat)$/) {
      # A relative path: a name in the folder.
      if (match(args, /"[^"]*"/) && substr(args, RSTART + 1, 1) != "/") on_folder = 1
      if (on_folder && call ~ /^(open|openat|creat)$/ && result ~ /^[0-9]+$/) {
        folder_fd[result] = 1
        writing[result] = (args ~ /O_WRONLY|O_RDWR|O_CREAT/) ? 1 : 0
      }
    } else if (match(args, /^[0-9]+/)) {
      fd = substr(args, 1, RLENGTH)
      if (fd in folder_fd) {
        on_folder = (call != "close" || writing[fd])
        if (call == "close") delete folder_fd[fd]
      }
    }
    if (on_folder) print call, count[call]
  }' "$clean_trace")

count=0
while read -r call k; do
  [ -n "$call" ] || continue
  count=$((count + 1))
  for signal in ${signals//,/ }; do
    run_once "$call #$k $signal" -e inject="$call:signal=$signal:when=$k"
  done
  case ",$tolerated," in *",$call,"*) continue ;; esac
  for error in ${errors//,/ }; do
    run_once "$call #$k $error" -e inject="$call:error=$error:when=$k"
  done
done <<<"$points"

echo "$count points, $runs runs, $failed checks failed"
[ "$failed" -eq 0 ]
