#!/usr/bin/env bash
# server-sim's start and stop on a server folder stopped after every call on the folder's files,
# and with every such call failing: the operator's log keeps its old lines, nothing but the log and
# the lock's record is made, the record is empty or one id line, and the next server starts there.
#
#   server_lock_stops.sh SERVER_SIM
#
# The setup and check of each run are this script again: server_lock_stops.sh setup|check.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
self="$here/$(basename "$0")"
old_log='an old line of the operator'"'"'s log'

fail() {
  echo "$STOP_POINT: $*"
  exit 1
}

case "${1:-}" in
  setup)
    mkdir -p logs ArkApi/Plugins
    printf '%s\n' "$old_log" >logs/server.log
    exit 0
    ;;
  check)
    [ "$(head -n 1 logs/server.log)" = "$old_log" ] || fail "the log lost its old lines"
    names=$(find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
    case "$names" in
      "./ArkApi ./ArkApi/Plugins ./logs ./logs/server-sim.lock ./logs/server.log " | \
        "./ArkApi ./ArkApi/Plugins ./logs ./logs/server.log ") ;;
      *) fail "the folder holds: $names" ;;
    esac
    if [ -e logs/server-sim.lock ] && [ -s logs/server-sim.lock ]; then
      [ "$(wc -l <logs/server-sim.lock)" -eq 1 ] || fail "the record is not one line"
    fi
    [ "$STOP_POINT" != clean ] || [ "$STATUS" -eq 0 ] || fail "the clean run ended with $STATUS"
    "$SERVER_SIM" --root . </dev/null >/dev/null 2>"$CLEAN/next.err" ||
      fail "the next server did not start: $(head -c 300 "$CLEAN/next.err")"
    [ ! -s logs/server-sim.lock ] || fail "the next server left its record"
    exit 0
    ;;
esac

[ "$#" -eq 1 ] || { echo "usage: server_lock_stops.sh SERVER_SIM" >&2; exit 2; }
SERVER_SIM="$1"
case "$SERVER_SIM" in /*) ;; *) SERVER_SIM="$PWD/$SERVER_SIM" ;; esac
export SERVER_SIM
CLEAN=$(mktemp -d "${TMPDIR:-/tmp}/stops-clean-XXXXXX")
export CLEAN
trap 'rm -rf "$CLEAN"' EXIT
calls="openat,read,write,pwrite64,fsync,fstat,newfstatat,flock,ftruncate,mkdir,rename,unlink,close"
"$here/stop_points.sh" --setup "'$self' setup" --check "'$self' check" --calls "$calls" \
  --signals SIGINT,SIGTERM,SIGHUP --errors EIO,ENOSPC \
  -- /bin/sh -c 'exec "$0" --root . </dev/null' "$SERVER_SIM"
