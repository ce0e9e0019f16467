#!/usr/bin/env bash
# level-preview's writer stopped after every call on its files, and with every such call failing:
# each target holds its old bytes or its new ones, the backup the old bytes whenever the file
# changed, a pair of pictures both old or both new, nothing of the run's own left behind, and a
# status that is not 0 where anything failed.
#
#   level_preview_stops.sh CASE LEVEL_PREVIEW
#
# CASE: fix (check --fix on levels.json), fix-older-backup (levels.json.bak there already),
# fix-hard-link (levels.json has a second name), fix-symbolic-link (levels.json a link into a
# folder), pictures (--png and --svg over existing files). The setup and check of each run are this
# script again: level_preview_stops.sh setup|check CASE.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
self="$here/$(basename "$0")"

# levels.json with a comment and a trailing comma, and what check --fix makes of it.
old_json='{"Chance": 0.5, // half
 "MinLevel": 30, "MaxLevel": 150,}
'
new_json='{"Chance": 0.5,
 "MinLevel": 30, "MaxLevel": 150}
'
older_backup='an older backup
'
old_png='an old PNG
'
old_svg='an old SVG
'

fail() {
  echo "$*"
  exit 1
}

# True when the file `$1` holds exactly `$2`.
holds() {
  [ -f "$1" ] && cmp -s "$1" <(printf '%s' "$2")
}

# The system's words for the errors injected.
reason_of() {
  case "$1" in
    *" EIO") echo "Input/output error" ;;
    *" ENOSPC") echo "No space left on device" ;;
  esac
}

# The names in the folder `$1`, sorted, one a line, the hidden ones too; less a file of the run's
# own that a failed run names on standard error as left, its removal failed, with the reason.
names() {
  local name
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | while read -r name; do
    if [ "$STATUS" != 0 ] && [[ "$name" == .level-preview-* ]] &&
       grep -F "$name could not be removed ($(reason_of "$STOP_POINT"))" "$ERR" >/dev/null; then
      continue
    fi
    echo "$name"
  done
}

# Fails where the run removed a name that was not there (a name it had renamed away already, or
# one it did not make).
check_no_removal_of_nothing() {
  if grep -E '^unlink(at)?\(.*= -1 ENOENT' "$TRACE" >/dev/null; then
    fail "removed a name that is not there: $(grep -E '^unlink(at)?\(.*ENOENT' "$TRACE" | head -1)"
  fi
}

# A stop ends the run as its signal does; an injected error fails it.
check_status() {
  case "$STOP_POINT" in
    clean) [ "$STATUS" = 0 ] || fail "the clean run ended with $STATUS: $(cat "$ERR")" ;;
    *" SIGINT") [ "$STATUS" = 130 ] || fail "not ended by SIGINT" ;;
    *" SIGHUP") [ "$STATUS" = 129 ] || fail "not ended by SIGHUP" ;;
    *" SIGTERM") [ "$STATUS" = 143 ] || fail "not ended by SIGTERM" ;;
    *) [ "$STATUS" != 0 ] || fail "a failed call, and status 0" ;;
  esac
}

# True for a run that an injected error failed (not a stop, not the clean run).
failed_by_error() {
  case "$STOP_POINT" in clean | *" SIG"*) return 1 ;; esac
  [ "$STATUS" != 0 ]
}

# check --fix: `dir` holds the file, `$bak` is the backup this run makes.
check_fix() {
  local dir="$1" bak="$2" expected="$3"
  if holds "$dir/levels.json" "$new_json"; then
    holds "$dir/$bak" "$old_json" || fail "levels.json repaired, but $bak is not the old file"
    # A failure once the file is replaced names the backup, the way back, in the report or in
    # the error.
    local shown="$bak"
    [ "$dir" = . ] || shown="$dir/$bak"
    if failed_by_error && ! cat "$OUT" "$ERR" | grep -F "kept as $shown" >/dev/null; then
      fail "levels.json repaired and the run failed, but nothing names $shown: $(cat "$ERR")"
    fi
    expected=$(printf '%s\n%s\n' "$expected" "$bak" | LC_ALL=C sort)
    [ "$(stat -c %h "$dir/$bak")" = 1 ] || fail "$bak is not a file of its own"
  elif holds "$dir/levels.json" "$old_json"; then
    [ "$STOP_POINT" != clean ] || fail "the clean run left levels.json as it was"
  else
    fail "levels.json is neither the old file nor the repaired one"
  fi
  [ "$(names "$dir")" = "$expected" ] || fail "the folder holds: $(names "$dir" | tr '\n' ' ')"
}

case_setup() {
  case "$1" in
    fix) printf '%s' "$old_json" >levels.json ;;
    fix-older-backup)
      printf '%s' "$old_json" >levels.json
      printf '%s' "$older_backup" >levels.json.bak
      ;;
    fix-hard-link)
      printf '%s' "$old_json" >levels.json
      ln levels.json other-name.json
      ;;
    fix-symbolic-link)
      mkdir real
      printf '%s' "$old_json" >real/levels.json
      ln -s real/levels.json levels.json
      ;;
    pictures)
      printf '{"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150}\n' >levels.json
      printf '%s' "$old_png" >a.png
      printf '%s' "$old_svg" >a.svg
      ;;
  esac
}

case_check() {
  check_status
  check_no_removal_of_nothing
  case "$1" in
    fix) check_fix . levels.json.bak levels.json ;;
    fix-older-backup)
      holds levels.json.bak "$older_backup" || fail "the older levels.json.bak changed"
      check_fix . levels.json.bak.2 "$(printf 'levels.json\nlevels.json.bak')"
      ;;
    fix-hard-link)
      holds other-name.json "$old_json" || fail "the other name does not keep the old text"
      check_fix . levels.json.bak "$(printf 'levels.json\nother-name.json')"
      ;;
    fix-symbolic-link)
      [ "$(readlink levels.json)" = real/levels.json ] || fail "levels.json is no longer the link"
      [ "$(names .)" = "$(printf 'levels.json\nreal')" ] || fail "the folder holds: $(names . | tr '\n' ' ')"
      check_fix real levels.json.bak levels.json
      ;;
    pictures)
      local state
      if [ "$STOP_POINT" = clean ]; then cp a.png a.svg "$CLEAN/"; fi
      if holds a.png "$old_png" && holds a.svg "$old_svg"; then
        state=old
        [ "$STOP_POINT" != clean ] || fail "the clean run left the pictures as they were"
      elif [ "$(head -c 8 a.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] &&
           [ "$(tail -c 7 a.svg)" = "</svg>" ] && cmp -s a.png "$CLEAN/a.png" &&
           cmp -s a.svg "$CLEAN/a.svg"; then
        state=new
      else
        fail "the pictures are not both old or both the clean run's: $(ls -l a.png a.svg | tr '\n' ' ')"
      fi
      # A failure once both are new says so, and names no kept file that is not there.
      if [ "$state" = new ] && failed_by_error &&
         { ! grep -F "every file is written and in place" "$ERR" >/dev/null ||
           grep -F "kept as" "$ERR" >/dev/null; }; then
        fail "the pictures are new and the run failed, but the error says: $(cat "$ERR")"
      fi
      [ "$(names .)" = "$(printf 'a.png\na.svg\nlevels.json')" ] ||
        fail "the pictures are $state; the folder holds: $(names . | tr '\n' ' ')"
      ;;
  esac
}

case "${1:-}" in
  setup) case_setup "$2"; exit 0 ;;
  check) case_check "$2"; exit 0 ;;
esac

[ "$#" -eq 2 ] || { echo "usage: level_preview_stops.sh CASE LEVEL_PREVIEW" >&2; exit 2; }
scenario="$1"
program="$2"
case "$program" in /*) ;; *) program="$PWD/$program" ;; esac
case "$scenario" in
  fix | fix-older-backup | fix-hard-link | fix-symbolic-link) args=(check --fix levels.json) ;;
  pictures) args=(levels.json 40 --summary --png a.png --svg a.svg) ;;
  *) echo "level_preview_stops.sh: unknown case '$scenario'" >&2; exit 2 ;;
esac
CLEAN=$(mktemp -d "${TMPDIR:-/tmp}/stops-clean-XXXXXX")
export CLEAN
trap 'rm -rf "$CLEAN"' EXIT
# fchown may fail: a file the user cannot give away stays the user's.
"$here/stop_points.sh" --setup "'$self' setup $scenario" --check "'$self' check $scenario" \
  --signals SIGINT,SIGTERM,SIGHUP --errors EIO,ENOSPC --tolerated fchown \
  -- "$program" "${args[@]}"
