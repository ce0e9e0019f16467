#!/usr/bin/env bash
# Runs server-sim sessions under valgrind's memcheck: a full session on a good levels.json
# (commands, rolls, spawns, unload and load again, bad console input), and start-ups that fail
# (missing file, syntax error, type error). Fails on any memory error or leak.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/default
scripts/configure.sh default >/dev/null
cmake --build --preset default -j "$(nproc)" --target server-sim Quillomarvence >/dev/null

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
plugin_dir="$root/ArkApi/Plugins/Quillomarvence"
mkdir -p "$plugin_dir"
cp "$build/server/ArkApi/Plugins/Quillomarvence/Quillomarvence.so" "$plugin_dir/"

full_session='Quillomarvence.Params
Quillomarvence.Reload
noplayer Quillomarvence.Reload
roll 12
roll 12 10 75.9 40
roll 200 nan inf -inf 1:2:3
spawn 2000 1:1:30 2:5:20
plugins.unload Quillomarvence
roll 12
plugins.load Quillomarvence
Quillomarvence.Params
roll x
spawn -1
not a command
quit'

# run NAME CONFIG INPUT: CONFIG is the levels.json text, or "-" for no file.
run() {
  local name="$1" config="$2" input="$3"
  rm -f "$plugin_dir/levels.json"
  [ "$config" = "-" ] || printf '%s' "$config" >"$plugin_dir/levels.json"
  # The hook rewrites the game's code at run time: --smc-check=all makes valgrind notice.
  if ! printf '%s\n' "$input" | valgrind --quiet --smc-check=all --error-exitcode=99 \
      --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
      --log-file="$root/$name.memcheck" "$build/bin/server-sim" --root "$root" --trace \
      >"$root/$name.out" 2>"$root/$name.err"; then
    echo "memcheck $name: server-sim failed"
    cat "$root/$name.memcheck" "$root/$name.out"
    exit 1
  fi
  echo "memcheck $name: clean"
}

run full '{"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150}' "$full_session"
grep -q "host: unloaded Quillomarvence (FMemory outstanding 0)" "$root/full.out" || {
  echo "memcheck full: the session did not unload cleanly"
  cat "$root/full.out"
  exit 1
}
run missing_file - $'Quillomarvence.Params\nquit'
run syntax_error '{"Chance": {"x": '"'"'y'"'"'}}' $'Quillomarvence.Reload\nquit'
run type_error '{"Chance": 0.5, "MinLevel": "30", "MaxLevel": 150}' $'quit'
